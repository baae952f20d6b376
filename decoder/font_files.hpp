#pragma once
// The system's fonts for a worker that may open no file: every font file
// fontconfig knows is opened before the filter closes the file system, and
// an open of one of those paths afterwards (poppler's, for a font a PDF
// names but does not embed) is answered with its descriptor. Any other open
// is refused.
namespace tf::decoder {

// Opens the font files; before enter_sandbox.
void open_font_files();

// Installs the handler that answers opens stopped by the filter.
void answer_opens_with_font_files();

}  // namespace tf::decoder
