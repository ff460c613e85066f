/*
 * Turns the plain records into JSON objects that the client dumps into request bodies. The order
 * of the assignments decides the order in the written text, so a new member belongs at the place
 * it should take there.
 */
#include "platform/zarvex_api_device_info.h"

using bindings::json::Json;

Json ZarvexAPIDeviceInfo::InstallationInfo::ToJson() const {
  Json record = Json::object();
  record["os"]["name"] = os.name;
  // Both resolution lines fill the same nested object, which the first of them brings into being.
  record["resolution"]["height"] = resolution.height;
  record["resolution"]["width"] = resolution.width;
  record["supports"]["accelerometer"] = supports.accelerometer;
  record["supports"]["gyroscope"] = supports.gyroscope;
  record["memory"]["graphicMemorySize"] = memory.graphicMemorySize;
  record["memory"]["maxTextureSize"] = memory.maxTextureSize;
  record["memory"]["systemMemorySize"] = memory.systemMemorySize;
  record["datetime"]["timezone"] = datetime.timezone;
  record["app"]["id"] = app.id;
  record["app"]["name"] = app.name;
  record["app"]["version"] = app.version;
  return record;
}

Json ZarvexAPIDeviceInfo::DeviceInfo::ToJson() const {
  Json record = Json::object();
  record["device"] = device.ToJson();
  return record;
}

Json ZarvexAPIDeviceInfo::SigninData::ToJson() const {
  Json record = Json::object();
  record["email"] = email;
  record["password"] = password;
  record["deviceToken"] = deviceToken;
  return record;
}
