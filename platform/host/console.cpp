// Test hooks of the host console: reset to power-on and direct access to its state.
#include "platform/host/host_console.h"
#include "platform/host/host_internal.h"
#include "platform/host/input_script.h"

#include <sstream>

namespace host {

// Settings are reloaded first, as later resets read them: ResetDisplay closes the window when the
// run is now headless.
void Reset() {
  detail::ReloadSettings();
  detail::ResetMemory();
  detail::ResetBlitter();
  detail::ResetClock();
  detail::ResetDisplay();
  detail::ResetRunFrames();
  detail::ResetInput();
  detail::ResetDevices();
}

void SetButtons(uint32_t word) { detail::SetButtonWord(word); }
uint32_t Buttons() { return detail::CurrentButtons(); }
void SetTouch(int x, int y) { detail::SetTouchPoint(true, x, y); }
// With touched false, each touch read that finds no queued event returns an all-zero pen-up event.
void ReleaseTouch() { detail::SetTouchPoint(false, 0, 0); }
// Queued events are served one per read before the held touch point; one marked failedRead makes
// that read fail with EAGAIN.
void QueueTouchEvents(const std::vector<RawTouchEvent>& events) { detail::QueueTouchEvents(events); }

// The whole script is parsed first: on a parse error nothing is played, and the reason goes to
// `error` when it is given.
bool PlayInput(const std::string& script, std::string* error) {
  std::istringstream in(script);
  std::vector<InputScriptLine> lines;
  std::string reason;
  if (!ParseInputScript(in, &lines, &reason)) {
    if (error) *error = reason;
    return false;
  }
  detail::PlayInput(std::move(lines));
  return true;
}

uint64_t PresentedFrames() { return detail::PresentedFrameCount(); }
uint64_t RunFrames() { return detail::RunFrameCount(); }
uint64_t InputPolls() { return detail::InputPollCount(); }
uint32_t LastPresentedAddress() { return detail::LastPresentedPhysical(); }
std::vector<uint16_t> LastPresentedFrame() { return detail::LastPresentedPixels(); }

uint64_t WaitNaps() { return detail::WaitNapCount(); }
uint64_t VirtualClockNanos() { return detail::VirtualElapsedNanos(); }
void AdvanceVirtualClock(uint64_t nanos) { detail::AdvanceVirtualClock(nanos); }

uint8_t* PhysicalMemory(uint32_t physical, size_t length) { return detail::PhysicalToHost(physical, length); }

// Destination-only and zero-size operations count too; ones whose rectangles leave the upper
// window do not.
uint64_t BlitterOperations() { return detail::BlitterOperationCount(); }

void SetDeviceMissing(const std::string& path, bool missing) { detail::SetDeviceMissing(path, missing); }
// Also moves the lookup generation on, so descriptors already open fail with EIO at once.
void SetDeviceFailing(const std::string& path, bool failing) { detail::SetDeviceFailing(path, failing); }
void SetIdentityChipPresent(bool present) { detail::SetIdentityChipPresent(present); }

std::string ConsoleRoot() { return detail::GetSettings().root; }

}  // namespace host
