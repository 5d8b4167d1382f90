#pragma once

namespace standalone
{
// Design units of the title bar of the standalone window and of the dialog
// windows it opens (the MIDI settings' among them), scaled with the window.
constexpr int titleBarHeight = 26;
} // namespace standalone
