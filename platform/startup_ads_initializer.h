#pragma once
// What the client's start-up asks of the start scene's ads initializer. The ads initializer
// component implements it (besides being a component); the start-up finds it among the active
// objects of the scene and calls InitializeAds() once, after reporting progress 0.1. The ads
// initializer then reports its progress through ZarvexAPI::OnInitializationProgressEvent and sets
// ZarvexAPI::showAdd while the start-up ad is on screen.

class StartupAdsInitializer {
 public:
  virtual ~StartupAdsInitializer() = default;
  virtual void InitializeAds() = 0;
};
