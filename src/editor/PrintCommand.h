// The print command's sheets as a PDF file, without a window:
//   kobaru --print-pdf OUT.pdf [--mode text|crystal|dump|binary] [--] FILE
// The whole FILE is one block shown in the view mode (Text by default), laid
// out and drawn as the print command prints the range all, with the print
// keys, the font and the tab size of the settings file (read, never written;
// the first-start value stands in for a key the file lacks), on Qt's PDF
// printer at its default page.
#pragma once

#include <string>
#include <vector>

// True when the arguments ask for --print-pdf.
bool IsPrintPdfCall(const std::vector<std::string>& args);
// Runs it and returns the exit code: 0 done, 2 bad arguments, input or
// settings (a page too small for one character included), 1 the PDF could
// not be written. On failure OUT.pdf is left as it
// was (or absent); a FIFO, device or socket of that name is never replaced,
// and FILE is read only when it is a regular file. Creates the application object itself, on the offscreen
// platform unless QT_QPA_PLATFORM names one.
int RunPrintPdf(const std::vector<std::string>& args, int& argc, char** argv);
std::string PrintPdfUsageText();
