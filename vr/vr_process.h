#pragma once
// The rig's process-wide state in one place: ZarvexController, VRCamera::warningOff,
// NewLensCorrection's shared material and DisplayMetricsAndroid (not the Init hooks of
// vr/vr_camera_hooks.h, which belong to the code that installs them). A process runs
// one experience, so this state normally lives until the process ends; tests and tools that run
// several worlds one after another in one process call this between them.

void resetVrProcessState();
