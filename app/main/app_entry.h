#pragma once

// Starts the app with the host's command line and returns the process exit code.
//   --data-dir DIR      every file the app writes lives under DIR
//   --self-test         loads every QML file of the module offscreen; non-zero on any QML problem
//   --screenshot PAGE --out FILE.png [--lang xx] [--size WxH]
//                       renders a registered page to a PNG and exits
int quilloraMain(int argc, char *argv[]);
