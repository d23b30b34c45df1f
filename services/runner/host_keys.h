// SPDX-License-Identifier: GPL-2.0-or-later
// The host keys: what the person at the window does to the run itself
// (pause it, speed it, mute it, copy its text ...), as opposed to the keys
// the program reads. One table, read by the window's key handling, its help
// overlay, --help and the manual pages, so that they never disagree.
//
// Every key here is one that no program reads: the PC/XT keyboard has no F11
// or F12 (and so nothing with them), Pause paused the PC itself, and the
// Ctrl+Shift letters give a program nothing that Ctrl alone does not.
#pragma once

#include <span>
#include <string>
#include <string_view>

namespace cga {

enum class HostAction {
  pause,         // pause and resume: machine time and sound stop, the picture stays
  fast_forward,  // as fast as it goes while the key is held
  slower,        // a speed step down: 1x, 2x, 4x, 8x, as fast as it goes
  faster,        // a speed step up
  mute,          // mute and unmute
  copy_text,     // the screen's text to the clipboard
  paste,         // the clipboard typed as keys
  fullscreen,
  screenshot,
  help,          // the overlay that lists these keys
  record,        // start or stop a recording of the run
  record_keys,   // start or stop recording the run's keys, as a key script that replays it
};

struct HostKey {
  // The key as the window names it: modifiers first, in the order Ctrl, Alt,
  // Shift, then the key ("Ctrl+Shift+V", "F12", "Pause", "Alt+Enter").
  std::string_view key;
  HostAction action;
  std::string_view description;
};

std::span<const HostKey> host_keys();

// The table as lines "  KEY  description", for --help and the overlay.
std::string host_keys_text(std::string_view indent = "  ");

}  // namespace cga
