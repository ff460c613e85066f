/*
 * Exercises event intake over HTTP and, in one test, batch keys directly on an in-memory store.
 * The HTTP tests send single events or whole batches, then compare the answer with the service's
 * two counters, one for batches and one for stored records. A batch is stored completely or not at
 * all, and the same bytes sent again add nothing.
 */
#include <gtest/gtest.h>

#include "service/store.h"
#include "tests/service/service_fixture.h"

namespace service_test {
namespace {

using EventsTest = ServiceFixture;

// Builds compact JSON with a fixed member order, because the stored text is later compared with it
// character by character. param1 is pasted in without escaping, so it must not contain quotes or
// backslashes.
std::string eventRecord(int type, const std::string& param1) {
  return R"({"deviceToken":null,"eventType":)" + std::to_string(type) +
         R"(,"sessionGuid":"0f8fad5b-d9cb-469f-a165-70867728950e","appId":null,)"
         R"("installationGuid":null,"userGuid":null,"advGuid":"","googleCID":null,"param1":")" +
         param1 +
         R"(","param2":null,"param3":null,"param4":null,"param5":null,"param6":null,)"
         R"("param7":null,"param8":null,"param9":null,"param10":null,)"
         R"("createdAt":"2019-03-07T09:05:02.041Z"})";
}

TEST_P(EventsTest, BatchIsStoredRecordByRecordWithMemberOrderKept) {
  std::vector<std::string> records = {eventRecord(5, "FirstSession"), eventRecord(26, "Yes"),
                                      eventRecord(27, "Grüße"), eventRecord(6, "NextSession"),
                                      eventRecord(23, "мир")};
  std::string batch = "[";
  // The opening bracket alone gives size 1, so the first record gets no comma and each later one
  // does.
  for (const auto& record : records) batch += (batch.size() > 1 ? "," : "") + record;
  batch += "]";

  Json answer = envelope({.verb = "POST", .path = "/v3/events/batch", .body = batch});
  EXPECT_TRUE(succeeded(answer)) << answer.dump();
  EXPECT_EQ(answer["data"]["stored"], 5);
  EXPECT_EQ(service_->batchesReceived(), 1u);
  EXPECT_EQ(service_->eventsStored(), 5u);
  // This compares text, not parsed values, so reordered members or non-ASCII letters rewritten as
  // escapes would fail here.
  EXPECT_EQ(service_->storedEvents(), records);

  answer = envelope({.verb = "POST", .path = "/v3/events", .body = eventRecord(19, "Login")});
  EXPECT_TRUE(succeeded(answer)) << answer.dump();
  EXPECT_EQ(service_->eventsStored(), 6u);
  // A single event raises the record count from 5 to 6 but is not counted as a batch.
  EXPECT_EQ(service_->batchesReceived(), 1u);
}

TEST_P(EventsTest, AnUnreadableBatchStoresNothing) {
  const char* bodies[] = {
      "",
      "[{\"eventType\":5}",  // cut short
      R"({"eventType":5})",  // a record, not an array
      R"([{"eventType":5},{"param1":"no type"}])",
      R"([{"eventType":"5"}])",
      R"([{"eventType":5,"createdAt":12}])",
  };
  for (const char* body : bodies) {
    SCOPED_TRACE(body);
    Json answer = envelope({.verb = "POST", .path = "/v3/events/batch", .body = body});
    EXPECT_EQ(message(answer), "InvalidJsonData");
  }
  // Checked after the whole loop, so a leftover from one of the bodies shows up. The fourth body
  // has a good record before a bad one: storing records while reading them would leave a count of
  // 1.
  EXPECT_EQ(service_->eventsStored(), 0u);
  EXPECT_EQ(service_->batchesReceived(), 0u);
}

TEST_P(EventsTest, AnEmptyBatchCountsAsABatchOfNothing) {
  Json answer = envelope({.verb = "POST", .path = "/v3/events/batch", .body = "[]"});
  EXPECT_TRUE(succeeded(answer));
  EXPECT_EQ(service_->batchesReceived(), 1u);
  EXPECT_EQ(service_->eventsStored(), 0u);
}

std::string batchOf(const std::vector<std::string>& records) {
  std::string batch = "[";
  for (const auto& record : records) batch += (batch.size() > 1 ? "," : "") + record;
  return batch + "]";
}

TEST_P(EventsTest, ARepeatOfAStoredBatchAnswersSuccessAndStoresNothing) {
  const std::string batch = batchOf({eventRecord(5, "FirstSession"), eventRecord(26, "No")});
  Json answer = envelope({.verb = "POST", .path = "/v3/events/batch", .body = batch});
  EXPECT_EQ(answer["data"]["stored"], 2);
  // Sent again, a second later, as a client does when it never saw the first answer.
  clock_ += 1;
  answer = envelope({.verb = "POST", .path = "/v3/events/batch", .body = batch});
  EXPECT_TRUE(succeeded(answer)) << answer.dump();
  EXPECT_EQ(answer["data"]["stored"], 0);
  EXPECT_EQ(service_->eventsStored(), 2u);
  EXPECT_EQ(service_->batchesReceived(), 1u);
  // Other bytes are another batch, even with the same events in them.
  answer = envelope({.verb = "POST", .path = "/v3/events/batch", .body = batch + " "});
  // The trailing space keeps the JSON valid but changes the bytes, so both events are stored again
  // and the total goes from 2 to 4.
  EXPECT_EQ(answer["data"]["stored"], 2);
  EXPECT_EQ(service_->eventsStored(), 4u);
}

// Hands the store its times as arguments, so the retention period can be crossed without waiting.
TEST(BatchKeys, TellInstallationsApartAndAreForgottenAfterTheirRetention) {
  auto store = service::Store::open(":memory:");
  ASSERT_TRUE(store);
  const std::vector<service::EventRecord> records = {
      {23, std::nullopt, std::nullopt, std::nullopt, "{}"}};
  const service::BatchKey first{"inst-1", "digest"};
  // Same digest, different installation: the two must not be taken for repeats of each other.
  const service::BatchKey other{"inst-2", "digest"};
  const std::int64_t t0 = 1'700'000'000;
  EXPECT_EQ(store->addBatch(first, records, t0), service::StoreStatus::Ok);
  EXPECT_EQ(store->addBatch(first, records, t0 + 60), service::StoreStatus::Conflict);
  EXPECT_EQ(store->addBatch(other, records, t0 + 60), service::StoreStatus::Ok);
  EXPECT_EQ(store->eventCount(), 2u);
  const std::int64_t later = t0 + service::Store::kBatchKeyRetentionSeconds;
  // One second before the first key's retention ends, counted from t0. The refused repeats must
  // not renew the key, or the next attempt, 62 seconds later, would be refused as well.
  EXPECT_EQ(store->addBatch(first, records, later - 1), service::StoreStatus::Conflict);
  // Past the retention the key is gone (both old keys with it), and the batch is new again.
  EXPECT_EQ(store->addBatch(first, records, later + 61), service::StoreStatus::Ok);
  // The other key dates from t0 + 60, so at later + 61 it is one second past its retention. Only
  // the key just added remains.
  EXPECT_EQ(store->batchKeyCount(), 1u);
  // Dropping old keys leaves their events in place: two from the start and one from the renewed
  // batch.
  EXPECT_EQ(store->eventCount(), 3u);
}

ZARVEX_ON_EVERY_STORE(EventsTest);

}  // namespace
}  // namespace service_test
