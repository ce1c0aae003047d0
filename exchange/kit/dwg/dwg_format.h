#pragma once

// Registers the DWG reader (R13 to 2018 by the file's version tag) and the DWG writer (save
// type kDwg) with the database's file formats (exchange/kit/db_file_formats.h).

void odDwgRegisterFormat();
