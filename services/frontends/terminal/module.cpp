// SPDX-License-Identifier: GPL-2.0-or-later
// The terminal front-end as a module that the runner opens when it is chosen.
#include "runner/frontend_module.h"

CGA_FRONTEND_MODULE_EXPORT const cga::FrontendModule* cga_frontend_module() {
  static constexpr cga::FrontendModule module =
      cga::frontend_module(&cga::terminal_frontend_available, &cga::make_terminal_frontend);
  return &module;
}
