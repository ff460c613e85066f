#include "bindings/video/film_look_ahead.h"

namespace bindings {

FilmLookAhead::FilmLookAhead(std::unique_ptr<FilmDecoder> decoder)
    : decoder_(std::move(decoder)),
      path_(decoder_->path()),
      length_(decoder_->length()),
      frameRate_(decoder_->frameRate()),
      width_(decoder_->width()),
      height_(decoder_->height()),
      thread_([this] { run(); }) {}

FilmLookAhead::~FilmLookAhead() {
  {
    std::lock_guard lock(mutex_);
    quit_ = true;
  }
  changed_.notify_all();
  thread_.join();
}

const FilmPicture* FilmLookAhead::frameAt(double seconds) {
  wait();
  return decoder_->frameAt(seconds);
}

void FilmLookAhead::lookAhead(double seconds) {
  {
    std::lock_guard lock(mutex_);
    job_ = seconds;
  }
  changed_.notify_all();
}

int FilmLookAhead::seekCount() {
  wait();
  return decoder_->seekCount();
}

void FilmLookAhead::wait() {
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [this] { return !job_; });
}

void FilmLookAhead::run() {
  std::unique_lock lock(mutex_);
  for (;;) {
    changed_.wait(lock, [this] { return quit_ || job_; });
    if (quit_) return;
    const double seconds = *job_;
    // The reader waits for the job to be gone before it touches the decoder, so the decoder is
    // this thread's while the lock is let go.
    lock.unlock();
    decoder_->frameAt(seconds);
    lock.lock();
    job_.reset();
    changed_.notify_all();
  }
}

}  // namespace bindings
