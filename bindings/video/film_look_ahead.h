#pragma once
// A film decoder that works one step ahead of its reader on a thread of its own: after the
// reader has taken the picture for one time, the thread decodes towards the time the reader is
// expected to ask for next, so that the next frameAt() finds its picture ready. The pictures
// are exactly those FilmDecoder::frameAt() gives for the same times in the same order: the
// decoder only ever moves forward to the frame due at a time, and a later time asked for
// before an earlier one leaves the decoder at a frame that is also due at the earlier time, or
// makes it seek (bindings/video/film_decoder.h). A guess that does not hold only costs the
// time a direct call would.
//
// Every member is for one thread, the reader's (the main thread); the look-ahead's own thread
// touches nothing but the decoder, and the reader waits for it before using the decoder again.

#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "bindings/video/film_decoder.h"

namespace bindings {

class FilmLookAhead {
 public:
  explicit FilmLookAhead(std::unique_ptr<FilmDecoder> decoder);
  // Waits for a look-ahead under way and ends the thread.
  ~FilmLookAhead();
  FilmLookAhead(const FilmLookAhead&) = delete;
  FilmLookAhead& operator=(const FilmLookAhead&) = delete;

  // The film's facts, as the decoder had them when it was opened.
  const std::string& path() const { return path_; }
  double length() const { return length_; }
  double frameRate() const { return frameRate_; }
  int width() const { return width_; }
  int height() const { return height_; }

  // FilmDecoder::frameAt(seconds), once a look-ahead under way has ended. The picture stays as
  // it is until the next lookAhead() or frameAt().
  const FilmPicture* frameAt(double seconds);
  // Starts decoding towards `seconds` on the thread; returns at once.
  void lookAhead(double seconds);
  // Seeks the decoder has made so far, the look-ahead's included.
  int seekCount();

 private:
  void wait();
  void run();

  std::unique_ptr<FilmDecoder> decoder_;
  std::string path_;
  double length_ = 0.0;
  double frameRate_ = 0.0;
  int width_ = 0;
  int height_ = 0;

  std::mutex mutex_;
  std::condition_variable changed_;
  std::optional<double> job_;  // guarded by mutex_: a time to decode towards, or none
  bool quit_ = false;          // guarded by mutex_
  std::thread thread_;
};

}  // namespace bindings
