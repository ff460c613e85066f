/*
 * Plays the world's sound sources through OpenAL, either on a sound device or on a loopback device
 * whose mix is rendered into memory. Each enrolled source owns one OpenAL voice, and clips are
 * loaded into buffers that voices share. Once attached to a world, update runs in the render
 * phase: it places the listener, passes on each source's settings, pulls voices back to the game
 * clock and, for loopback, renders the samples that are due. OpenAL calls act on the current
 * context, so the entry points make this device's context current first.
 */
#include "engine/audio/audio_device.h"

#include <AL/al.h>
#include <AL/alc.h>
#include <AL/alext.h>

#include <algorithm>
#include <cmath>
#include <utility>

#include "engine/audio/audio_listener.h"
#include "engine/audio/sound_source.h"
#include "engine/log.h"
#include "engine/math.h"
#include "engine/object.h"

namespace engine {

namespace {

ALCdevice* alcDevice(void* p) { return static_cast<ALCdevice*>(p); }
ALCcontext* alcContext(void* p) { return static_cast<ALCcontext*>(p); }

// Our frame is left-handed with z forward; OpenAL's is right-handed with -z forward. Mirroring
// z keeps x right and y up in both.
void toAl(Vec3 v, ALfloat out[3]) {
  // A point 3 units ahead, (0, 0, 3), becomes (0, 0, -3), which is ahead for OpenAL.
  out[0] = v.x;
  out[1] = v.y;
  out[2] = -v.z;
}

// Room for a frame of a tenth of a second before the mix buffer has to grow.
constexpr std::size_t kInitialMixSamples = 4800;

}  // namespace

// Opens a device that plays nothing by itself: sound is produced only when render asks for it.
// Returns null after one error line on failure, with the device closed again if it was already
// open.
std::unique_ptr<AudioDevice> AudioDevice::openLoopback(const AudioSettings& settings) {
  // Loopback is an extension, so its functions are looked up at run time and are null where OpenAL
  // lacks them.
  auto openLoopbackDevice = reinterpret_cast<LPALCLOOPBACKOPENDEVICESOFT>(
      alcGetProcAddress(nullptr, "alcLoopbackOpenDeviceSOFT"));
  auto renderSamples =
      reinterpret_cast<LPALCRENDERSAMPLESSOFT>(alcGetProcAddress(nullptr, "alcRenderSamplesSOFT"));
  if (!openLoopbackDevice || !renderSamples) {
    log::error("audio: OpenAL has no loopback device (ALC_SOFT_loopback); the mix is silent");
    return nullptr;
  }
  ALCdevice* device = openLoopbackDevice(nullptr);
  if (!device) {
    log::error("audio: the loopback device cannot be opened; the mix is silent");
    return nullptr;
  }
  // Pairs of key and value, ended by 0. The stereo format is why mix_ needs two values per sample.
  const ALCint attributes[] = {ALC_FORMAT_CHANNELS_SOFT, ALC_STEREO_SOFT,
                               ALC_FORMAT_TYPE_SOFT,     ALC_FLOAT_SOFT,
                               ALC_FREQUENCY,            settings.sampleRate,
                               ALC_HRTF_SOFT,            settings.hrtf ? ALC_TRUE : ALC_FALSE,
                               0};
  ALCcontext* context = alcCreateContext(device, attributes);
  if (!context) {
    alcCloseDevice(device);
    log::error("audio: the loopback device refuses " + std::to_string(settings.sampleRate) +
               " Hz stereo; the mix is silent");
    return nullptr;
  }
  auto self = std::unique_ptr<AudioDevice>(new AudioDevice());
  self->device_ = device;
  self->context_ = context;
  self->renderSamples_ = reinterpret_cast<void*>(renderSamples);
  self->loopback_ = true;
  self->sampleRate_ = settings.sampleRate;
  ALCint status = ALC_HRTF_DISABLED_SOFT;
  // HRTF above was only a request; this reads back whether the device really uses it.
  alcGetIntegerv(device, ALC_HRTF_STATUS_SOFT, 1, &status);
  self->hrtf_ = status == ALC_HRTF_ENABLED_SOFT || status == ALC_HRTF_REQUIRED_SOFT;
  self->mix_.resize(kInitialMixSamples * 2);
  self->makeCurrent();
  // Set on the current context, hence after makeCurrent. With a rolloff of 1, a source with
  // minimum distance 2 heard from 8 away has a gain of 2 / (2 + 6) = 0.25.
  alDistanceModel(AL_INVERSE_DISTANCE_CLAMPED);
  return self;
}

// The counterpart for real output. A machine without a usable sound device is an expected case, so
// it is logged as information and null is returned.
std::unique_ptr<AudioDevice> AudioDevice::openOutput(const AudioSettings& settings) {
  ALCdevice* device = alcOpenDevice(nullptr);
  if (!device) {
    log::info("audio: no sound device; the run goes on silently");
    return nullptr;
  }
  const ALCint attributes[] = {ALC_FREQUENCY, settings.sampleRate, ALC_HRTF_SOFT,
                               settings.hrtf ? ALC_TRUE : ALC_FALSE, 0};
  ALCcontext* context = alcCreateContext(device, attributes);
  if (!context) {
    alcCloseDevice(device);
    log::info("audio: the sound device cannot be used; the run goes on silently");
    return nullptr;
  }
  auto self = std::unique_ptr<AudioDevice>(new AudioDevice());
  self->device_ = device;
  self->context_ = context;
  ALCint rate = settings.sampleRate;
  // The device may run at another rate than requested, so the actual one is kept.
  alcGetIntegerv(device, ALC_FREQUENCY, 1, &rate);
  self->sampleRate_ = rate;
  ALCint status = ALC_HRTF_DISABLED_SOFT;
  alcGetIntegerv(device, ALC_HRTF_STATUS_SOFT, 1, &status);
  self->hrtf_ = status == ALC_HRTF_ENABLED_SOFT || status == ALC_HRTF_REQUIRED_SOFT;
  self->makeCurrent();
  alDistanceModel(AL_INVERSE_DISTANCE_CLAMPED);
  const char* name = alcGetString(device, ALC_DEVICE_SPECIFIER);
  log::info(std::string("audio: playing through \"") + (name ? name : "?") + "\"" +
            (self->hrtf_ ? " (HRTF)" : ""));
  return self;
}

// The order matters: voices go before buffers, because OpenAL does not delete a buffer that a
// voice still uses, and the context goes before its device. Sources outlive this call, so their
// link is cleared to keep them from using a voice that is gone.
AudioDevice::~AudioDevice() {
  detach();
  makeCurrent();
  for (SoundSource* source : sources_) {
    alDeleteSources(1, &source->voice_);
    source->device_ = nullptr;
    source->voice_ = 0;
  }
  sources_.clear();
  for (auto& [clip, buffer] : buffers_) alDeleteBuffers(1, &buffer.id);
  buffers_.clear();
  alcMakeContextCurrent(nullptr);
  alcDestroyContext(alcContext(context_));
  alcCloseDevice(alcDevice(device_));
}

void AudioDevice::attach(World& world) {
  detach();
  world_ = &world;
  // Loopback rendering counts from this moment, so time that passed before attaching is not
  // rendered.
  origin_ = world.time().realtimeSinceStartup();
  mixed_ = 0;
  mixedNow_ = 0;
  world.services().attach(*this);
  poll_ = world.addPoller([this] { update(); }, FramePhase::Render);
}

// Does nothing without a world, so attach and the destructor can call it unconditionally. The
// voices stay with their sources.
void AudioDevice::detach() {
  if (!world_) return;
  poll_.disconnect();
  world_->services().detach<AudioDevice>();
  world_ = nullptr;
}

void AudioDevice::makeCurrent() const {
  if (alcGetCurrentContext() != alcContext(context_)) alcMakeContextCurrent(alcContext(context_));
}

// Gives the source a voice and adds it to those update visits. The list holds plain pointers, so a
// source has to leave before it is destroyed.
void AudioDevice::enrol(SoundSource& source) {
  makeCurrent();
  // Clears any older error, so the check below sees only the outcome of alGenSources.
  alGetError();
  ALuint voice = 0;
  alGenSources(1, &voice);
  if (alGetError() != AL_NO_ERROR) {
    log::error("audio: no voice left for " + source.object().name() + "; it plays silently");
    return;
  }
  source.device_ = this;
  source.voice_ = voice;
  sources_.push_back(&source);
}

void AudioDevice::leave(SoundSource& source) {
  makeCurrent();
  alDeleteSources(1, &source.voice_);
  std::erase(sources_, &source);
  source.device_ = nullptr;
  source.voice_ = 0;
}

// The device buffer with the clip's samples, loaded on first use, or 0 when loading fails. Buffers
// are found by the clip's address, and the stored weak reference proves that the address still
// belongs to the same clip without keeping it alive. The context must already be current.
unsigned AudioDevice::bufferFor(const std::shared_ptr<const AudioClip>& clip) {
  auto found = buffers_.find(clip.get());
  if (found != buffers_.end()) {
    if (found->second.clip.lock() == clip) return found->second.id;
    // Another clip now lives at that address: its samples are not the old ones.
    alDeleteBuffers(1, &found->second.id);
    buffers_.erase(found);
  }
  // Clips nobody holds any more give their samples back (a film's track, once per visit).
  for (auto it = buffers_.begin(); it != buffers_.end();) {
    if (!it->second.clip.expired()) {
      ++it;
      continue;
    }
    alDeleteBuffers(1, &it->second.id);
    it = buffers_.erase(it);
  }
  alGetError();
  ALuint id = 0;
  alGenBuffers(1, &id);
  alBufferData(id, AL_FORMAT_MONO16, clip->samples.data(),
               static_cast<ALsizei>(clip->samples.size() * sizeof(std::int16_t)), clip->sampleRate);
  if (alGetError() != AL_NO_ERROR) {
    alDeleteBuffers(1, &id);
    log::error("audio: the clip " + clip->name + " cannot be loaded into the device");
    return 0;
  }
  buffers_[clip.get()] = {clip, id};
  return id;
}

// Starts the voice at `offset` seconds into the clip. A null or silent clip just leaves the voice
// stopped and empty.
void AudioDevice::start(SoundSource& source, const std::shared_ptr<const AudioClip>& clip,
                        double offset) {
  makeCurrent();
  const ALuint voice = source.voice_;
  // A voice has to be stopped before its buffer can change; letting go of the old one also allows
  // bufferFor to delete it.
  alSourceStop(voice);
  alSourcei(voice, AL_BUFFER, 0);
  if (!clip || !clip->audible()) return;
  const ALuint buffer = bufferFor(clip);
  if (buffer == 0) return;
  alSourcei(voice, AL_BUFFER, static_cast<ALint>(buffer));
  // Applied before playing, so that the first samples already have the right place, gain and
  // pitch.
  applyVoice(source);
  alSourcef(voice, AL_SEC_OFFSET, static_cast<ALfloat>(offset));
  alSourcePlay(voice);
  // Tells the next update to seek this voice to the game clock without measuring its drift first.
  source.voiceFresh_ = true;
}

void AudioDevice::stop(SoundSource& source) {
  makeCurrent();
  alSourceStop(source.voice_);
  // A stopped voice lets go of its clip, so the clip's buffer can go when the clip does.
  alSourcei(source.voice_, AL_BUFFER, 0);
}

// Changes only a voice in the matching state. Playing a stopped voice would start it from the
// beginning, so one that has ended is left alone.
void AudioDevice::hold(SoundSource& source, bool held) {
  makeCurrent();
  ALint state = AL_STOPPED;
  alGetSourcei(source.voice_, AL_SOURCE_STATE, &state);
  if (held && state == AL_PLAYING) alSourcePause(source.voice_);
  if (!held && state == AL_PAUSED) alSourcePlay(source.voice_);
}

void AudioDevice::seek(SoundSource& source, double offset) {
  makeCurrent();
  alSourcef(source.voice_, AL_SEC_OFFSET, static_cast<ALfloat>(offset));
}

double AudioDevice::voiceOffset(const SoundSource& source) const {
  if (source.device_ != this) return 0.0;
  makeCurrent();
  ALfloat seconds = 0.0f;
  alGetSourcef(source.voice_, AL_SEC_OFFSET, &seconds);
  return seconds;
}

// Without a listener in the world, the last position and orientation stay in force.
void AudioDevice::applyListener() {
  const AudioListener* listener = world_->findFirst<AudioListener>();
  if (!listener) return;
  const Transform& t = listener->object().transform();
  ALfloat position[3];
  toAl(t.position(), position);
  // OpenAL expects six numbers here: the forward direction, then up.
  ALfloat orientation[6];
  toAl(t.forward(), orientation);
  toAl(t.up(), orientation + 3);
  alListenerfv(AL_POSITION, position);
  alListenerfv(AL_ORIENTATION, orientation);
}

void AudioDevice::applyVoice(SoundSource& source) {
  const ALuint voice = source.voice_;
  ALfloat position[3] = {0.0f, 0.0f, 0.0f};
  if (source.spatial) toAl(source.object().transform().position(), position);
  // A source that is not spatial sits at the listener's own position, and the zero rolloff below
  // keeps its gain free of distance.
  alSourcei(voice, AL_SOURCE_RELATIVE, source.spatial ? AL_FALSE : AL_TRUE);
  alSourcefv(voice, AL_POSITION, position);
  alSourcef(voice, AL_GAIN, std::clamp(source.volume, 0.0f, 1.0f));
  // Keeps the reference distance above zero, and the next line keeps the maximum from falling
  // below the minimum.
  alSourcef(voice, AL_REFERENCE_DISTANCE, std::max(source.minDistance, 0.001f));
  alSourcef(voice, AL_MAX_DISTANCE, std::max(source.maxDistance, source.minDistance));
  alSourcef(voice, AL_ROLLOFF_FACTOR, source.spatial ? 1.0f : 0.0f);
  alSourcei(voice, AL_LOOPING, source.looping() ? AL_TRUE : AL_FALSE);
  const float scale = source.inWorld() ? source.world().time().timeScale() : 1.0f;
  // The voice follows game time: pitch 1.5 at time scale 0.5 plays at 0.75.
  const float speed = source.pitch_ * scale;
  ALint state = AL_STOPPED;
  alGetSourcei(voice, AL_SOURCE_STATE, &state);
  // OpenAL has no pitch 0: a stopped game clock holds the voice instead.
  if (speed > 0.0f) {
    alSourcef(voice, AL_PITCH, std::min(speed, 4.0f));
    // Resumes a voice held by a stopped clock, but not one whose source is itself no longer
    // playing.
    if (state == AL_PAUSED && source.isPlaying()) alSourcePlay(voice);
  } else if (state == AL_PLAYING) {
    alSourcePause(voice);
  }
}

void AudioDevice::update() {
  if (!world_) return;
  makeCurrent();
  applyListener();
  for (SoundSource* source : sources_) {
    applyVoice(*source);
    if (!source->isPlaying() || !source->playing_ || !source->playing_->audible()) continue;
    // The voice keeps to the game clock; a looping clip compares round its end.
    const double length = source->playing_->length;
    double drift = std::abs(voiceOffset(*source) - source->time());
    // The way round the loop may be shorter: in a 4 s clip, 3.98 against 0.01 differs by 3.97
    // directly but only by 0.03 across the end.
    if (source->looping() && length > 0.0) drift = std::min(drift, length - drift);
    ALint state = AL_STOPPED;
    alGetSourcei(source->voice_, AL_SOURCE_STATE, &state);
    // Reading the flag also clears it, so this applies to one update per start.
    if (std::exchange(source->voiceFresh_, false)) {
      seek(*source, source->time());
    } else if (state == AL_STOPPED || state == AL_INITIAL) {
      // A voice that ran out a little before the game clock's end stays ended.
      if (source->time() < length - SoundSource::kDriftSeconds)
        start(*source, source->playing_, source->time());
    } else if (drift > SoundSource::kDriftSeconds) {
      seek(*source, source->time());
    }
  }
  if (loopback_) {
    // The total due since attaching, less what was already mixed, so rounding never adds up. At
    // 48000 Hz and 9 frames per second the frames get 5333, 5334 and 5333 samples, 16000 together.
    // Real time is used, so rendering goes on while the game clock stands still.
    const auto due = static_cast<std::int64_t>(
        std::llround((world_->time().realtimeSinceStartup() - origin_) * sampleRate_));
    // The lower bound of 0 keeps a negative difference from turning into a huge unsigned count.
    const std::size_t samples = static_cast<std::size_t>(std::max<std::int64_t>(0, due - mixed_));
    render(samples);
  }
}

// Renders the next samples to the start of mix_, over the previous ones. The buffer only grows
// here, so mixedNow_ records how much of it belongs to this call, including 0.
void AudioDevice::render(std::size_t samples) {
  auto renderSamples = reinterpret_cast<LPALCRENDERSAMPLESSOFT>(renderSamples_);
  if (mix_.size() < samples * 2) mix_.resize(samples * 2);
  if (samples > 0) renderSamples(alcDevice(device_), mix_.data(), static_cast<ALCsizei>(samples));
  mixedNow_ = samples;
  mixed_ += static_cast<std::int64_t>(samples);
}

}  // namespace engine
