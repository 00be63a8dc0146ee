#pragma once
// A fresh folder under the system's temporary folder, removed with its content
// when the test ends.

#include "test_folder.h"

namespace tolvane {
inline namespace test {

using ScratchFolder = TestFolder;

}  // namespace test
}  // namespace tolvane
