#pragma once
// A fresh folder under the system's temporary folder, removed with its content
// when the test ends.

#include "test_folder.h"

using ScratchFolder = TestFolder;
