// Settings the stand-in takes with a warning instead of a refusal: the line, and the run going on.
#include "tests/platform/host/host_fixture.h"

namespace {

using SettingsTest = HostTest;

TEST_F(SettingsTest, ASettingNotFollowedSaysSoOnOneLine) {
  const std::string dump = root_ + "/dump";
  const struct {
    const char* name;
    const char* value;
    const char* dump;  // MEADOW_DUMP; nullptr: unset
    std::string says;  // the whole of the standard error
  } cases[] = {
      {"MEADOW_DUMP_FRAMES", "1,5", nullptr,
       "MEADOW_DUMP_FRAMES=1,5 ignored: frames are written only with MEADOW_DUMP, the folder to write them into\n"},
      {"MEADOW_DUMP_FRAMES", "2", "",
       "MEADOW_DUMP_FRAMES=2 ignored: frames are written only with MEADOW_DUMP, the folder to write them into\n"},
      {"MEADOW_DUMP_FRAMES", "2", dump.c_str(), ""},
      {"MEADOW_SCALE", "1", nullptr, ""},
      {"MEADOW_SCALE", " 16 ", nullptr, ""},
      {"MEADOW_SCALE", "17", nullptr, "MEADOW_SCALE=17 not understood (1 to 16): using 3\n"},
      {"MEADOW_SCALE", "+2", nullptr, "MEADOW_SCALE=+2 not understood (1 to 16): using 3\n"},
  };
  for (const auto& c : cases) {
    const ScopedEnv value(c.name, c.value);
    const ScopedEnv dumpDir("MEADOW_DUMP", c.dump);
    testing::internal::CaptureStderr();
    host::Reset();  // reads the settings; one it cannot follow would end the process here
    EXPECT_EQ(testing::internal::GetCapturedStderr(), c.says) << c.name << "=" << c.value;
  }
}

}  // namespace
