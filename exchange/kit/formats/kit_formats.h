#pragma once

// The kit's entry for whoever links its file formats: registers the DWG, DXF and DWF readers
// and the DWG and DXF writers with the database (exchange/kit/db_file_formats.h). Call it once
// before reading or writing files through the database; calling it again changes nothing.
// DWF is written as a plot (exchange/kit/dwf/dwf_export.h), not as a database save.

void odRegisterKitFormats();
