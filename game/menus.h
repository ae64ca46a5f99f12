// Menus and message boxes: the main menu and the modal list box that every menu uses.
#pragma once

#include "runtime/core/string_array.h"

// Key delay of a box when it opens, and after each stick move.
constexpr double kMenuOpenDelay = 10, kMenuStickDelay = 5;

void SetupMenuTexts();
// Shows `items` full-screen (row 0 the title) and returns the chosen row, 1 to n - 1.
double MenuBox(StringArray& items, double selection);
void RunMenu();
