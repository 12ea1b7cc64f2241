/*
 * Registers and unregisters both control classes; only the hyperlink class receives the module
 * handle.
 */
#include "controls/controls.h"

#include "controls/about_scroller.h"
#include "controls/hyperlink.h"

void RegisterControlClasses(HINSTANCE instance) {
  RegisterAboutScroller();
  RegisterHyperLink(instance);
}

void UnregisterControlClasses(HINSTANCE) {
  UnregisterAboutScroller();
  ReleaseLinkFonts();
}
