#pragma once
// The program's state as a run starts: the site settings and the stored shops, read into Program.
#include <string>

#include "app/program.hpp"
#include "rundir/run_directory.hpp"
#include "settings/site_settings.hpp"

namespace tessaloy {

// The site from the site file, the shop from the shop file with the site's Taobao hosts. Gives back the site
// settings for what the process takes from them besides.
SiteSettings LoadProgramState(Program& program, const RunPaths& run);

// Keeps the program's shops: the list file with every shop, then the shop file with the selected one.
bool SaveShops(const Program& program, const RunPaths& run);

}  // namespace tessaloy
