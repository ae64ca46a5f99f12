// The on-screen keyboard's geometry, its key tables and what a press at a point does.
#include <gtest/gtest.h>

#include <string>

#include "game/keyboard.h"
#include "tests/support/text.h"

namespace {

TEST(KeyboardGeometry, BandIsHalfTheShorterSideAtTheBottom) {
  struct Row {
    double w, h, fw, fh;
    double top, height, keyW, keyH, labelX, labelY;
  };
  const Row rows[] = {
      {320, 240, 8, 8, 120, 120, 25.6, 30, 8.8, 11},
      {240, 320, 8, 8, 200, 120, 19.2, 30, 5.6, 11},
      {320, 240, 20, 22, 120, 120, 25.6, 30, 2.8, 4},
  };
  for (const Row& r : rows) {
    const KeyboardGeometry g = KeyboardGeometryFor(r.w, r.h, r.fw, r.fh);
    SCOPED_TRACE(testing::Message() << r.w << " x " << r.h << " font " << r.fw << " x " << r.fh);
    EXPECT_DOUBLE_EQ(g.width, r.w);
    EXPECT_DOUBLE_EQ(g.top, r.top);
    EXPECT_DOUBLE_EQ(g.height, r.height);
    EXPECT_DOUBLE_EQ(g.keyW, r.keyW);
    EXPECT_DOUBLE_EQ(g.keyH, r.keyH);
    EXPECT_DOUBLE_EQ(g.labelX, r.labelX);
    EXPECT_DOUBLE_EQ(g.labelY, r.labelY);
  }
}

TEST(KeyboardPress, StaggeredRowsAndSpecialKeysAt320x240) {
  const KeyboardGeometry g = KeyboardGeometryFor(320, 240, 8, 8);
  StringArray lower, upper;
  FillKeyTables(lower, upper);
  struct Row {
    double px, py;
    KeyAction action;
    const char* lower;  // the typed key's labels
    const char* upper;
  };
  const Row rows[] = {
      // The worked presses.
      {30, 200, KeyAction::Type, "a", "A"},
      {20, 200, KeyAction::Space, nullptr, nullptr},
      {20, 230, KeyAction::Shift, nullptr, nullptr},
      {300, 130, KeyAction::Backspace, nullptr, nullptr},
      {300, 160, KeyAction::Ok, nullptr, nullptr},
      {300, 230, KeyAction::Type, "=", "+"},
      {290, 230, KeyAction::Type, "?", "/"},
      // Each row starts half a key further right: x = 14 is "q", x = 5 left of it hits nothing.
      {5, 130, KeyAction::Type, "1", "!"},
      {30, 130, KeyAction::Type, "2", "@"},
      {14, 160, KeyAction::Type, "q", "Q"},
      {5, 160, KeyAction::None, nullptr, nullptr},
      {39, 230, KeyAction::Type, "z", "Z"},
      {245, 200, KeyAction::Type, "l", "L"},
      {260, 200, KeyAction::Type, ";", ":"},
      {200, 230, KeyAction::Type, "m", "M"},
      {220, 230, KeyAction::Type, ",", "<"},
      // Column 10 of rows 1 and 2 lies under "OK"; beyond column 10 row 3 does nothing.
      {270, 160, KeyAction::Ok, nullptr, nullptr},
      {290, 200, KeyAction::Ok, nullptr, nullptr},
      {319, 239, KeyAction::Type, "=", "+"},
      {0, 130, KeyAction::None, nullptr, nullptr},
      // Less than a key height above the band counts as row 0; a full key height or more hits nothing.
      {100, 100, KeyAction::Type, "4", "$"},
      {100, 91, KeyAction::Type, "4", "$"},
      {100, 90, KeyAction::None, nullptr, nullptr},
      {100, 0, KeyAction::None, nullptr, nullptr},
      {300, 60, KeyAction::None, nullptr, nullptr},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(testing::Message() << "(" << r.px << ", " << r.py << ")");
    const KeyHit hit = KeyAt(g, r.px, r.py);
    EXPECT_EQ(static_cast<int>(hit.action), static_cast<int>(r.action));
    if (r.lower != nullptr && hit.action == KeyAction::Type) {
      EXPECT_EQ(Text(lower(hit.column, hit.row)), r.lower);
      EXPECT_EQ(Text(upper(hit.column, hit.row)), r.upper);
    }
  }
}

TEST(KeyboardTables, UpperTableCapitalisesLettersAndShiftsDigitsAndPunctuation) {
  StringArray lower, upper;
  FillKeyTables(lower, upper);
  const char* const lowerRows[] = {"1234567890-", "qwertyuiop[", "asdfghjkl;'", "zxcvbnm,.?="};
  const char* const upperRows[] = {"!@#$%^&*()_", "QWERTYUIOP[", "ASDFGHJKL:'", "ZXCVBNM<>/+"};
  for (int r = 0; r < kKeyRows; ++r) {
    std::string lowerRow, upperRow;
    for (int c = 0; c < kKeyColumns; ++c) {
      lowerRow += Text(lower(c, r));
      upperRow += Text(upper(c, r));
    }
    EXPECT_EQ(lowerRow, lowerRows[r]);
    EXPECT_EQ(upperRow, upperRows[r]);
  }
}

}  // namespace
