// The game in the browser: the main window on the web platform. The game directory is packaged with
// the build at /game; the records and settings the player made are brought back from the browser's
// storage before the game starts.
#include <unistd.h>

#include "app/form1.h"
#include "platform/web/web_system.h"

int main() {
  static const char kGameDir[] = "/game";
  platform::WebSystem sys;
  int code = 1;
  if (chdir(kGameDir) != 0) {
    sys.MessageBox("The game's files are missing from this build.");
  } else {
    sys.RestoreSavedFiles(kGameDir);
    quirvane::Form1 form(sys);
    form.Form_Load();
    code = form.StartupFailed ? 1 : 0;
  }
  sys.GameEnded(code);
  return code;
}
