#pragma once
// The files the decoding libraries read as they go, for a worker that may
// open no file: every font file fontconfig knows (poppler draws the text of
// a font a PDF names but does not embed with one of them) and poppler's
// encoding data (the character maps of Chinese, Japanese and Korean text)
// are opened before the filter closes the file system. An open of one of
// those paths afterwards is answered with its descriptor; any other open is
// refused.
namespace tf::decoder {

// Opens the files; before enter_sandbox.
void open_library_files();

// Installs the handler that answers opens stopped by the filter, and the
// status calls it stops: the status of a held descriptor (the C library's
// fstat) is served, that of any path refused.
void answer_opens_from_library_files();

}  // namespace tf::decoder
