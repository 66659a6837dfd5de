// A whole captured screen compared with another: the text and the
// attributes of all 25 rows. On a difference the failure shows each row that
// differs, both sides, the text as it reads (code page 437 bytes outside
// ASCII as "?") and the attributes in hexadecimal under it, with the columns
// that differ marked, so that a changed screen is seen at a glance.
#pragma once

#include <gtest/gtest.h>

#include "tests/support/script.h"

::testing::AssertionResult SameScreen(const ScreenShot& got, const ScreenShot& want);
