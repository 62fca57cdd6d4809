// Printing: a printer DC writes its pages into a PDF file through cairo.
//
// The page is A4 at 300 pixels per inch (2480 x 3508 device pixels); cairo receives the
// drawing in points (72 per inch) through the DC's vector context. The file is the one
// the job names, or the one the settings name (BRISLE_PRINT_FILE; default
// brisle-print.pdf in the temporary directory). With BRISLE_PRINT_LP set, the finished
// file is handed to lp as an argument vector (no shell); "1" means lp's default
// destination, any other value names one.
#include <cairo-pdf.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "gdi/dc.h"
#include "win/gdi_host.h"
#include "win/paths.h"
#include "win/text.h"

extern char** environ;

namespace gdi {

namespace {

constexpr double kPointsPerInch = 72.0;
constexpr int kPageWidthPx = 2480;
constexpr int kPageHeightPx = 3508;

std::string DefaultPrintFile() {
  if (const char* file = std::getenv("BRISLE_PRINT_FILE"); file && *file) return file;
  const char* tmp = std::getenv("TMPDIR");
  return std::string(tmp && *tmp ? tmp : "/tmp") + "/brisle-print.pdf";
}

// An output name that is a port ("LPT1:", "FILE:") rather than a file goes to the
// default printer.
bool IsPortName(const char* name) {
  size_t n = std::strlen(name);
  return n == 0 || name[n - 1] == ':';
}

// Runs lp on the file; TRUE when it ran and succeeded.
bool SendToLp(const std::string& path, const std::string& dest) {
  std::string absolute = path;
  if (absolute.empty() || absolute[0] != '/') {
    char cwd[4096];
    if (!getcwd(cwd, sizeof cwd)) return false;
    absolute = std::string(cwd) + "/" + absolute;
  }
  std::string lp = "lp", d = "-d";
  std::vector<char*> argv{lp.data()};
  std::string destCopy = dest;
  if (dest != "1") {
    argv.push_back(d.data());
    argv.push_back(destCopy.data());
  }
  argv.push_back(absolute.data());
  argv.push_back(nullptr);
  pid_t pid;
  if (posix_spawnp(&pid, "lp", nullptr, nullptr, argv.data(), environ) != 0) return false;
  int status = 0;
  if (waitpid(pid, &status, 0) < 0) return false;
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

DC* PrinterDC(HDC hdc) {
  DC* dc = ToDC(hdc);
  return (dc && dc->type == DCType::Printer && !dc->infoOnly) ? dc : nullptr;
}

}  // namespace

}  // namespace gdi

using namespace gdi;

int StartDoc(HDC hdc, const DOCINFO* doc) {
  DC* dc = PrinterDC(hdc);
  if (!dc || dc->job) return SP_ERROR;
  auto job = std::make_unique<PrintJob>();
  if (doc && doc->lpszOutput && !IsPortName(doc->lpszOutput)) job->path = WinHostPath(doc->lpszOutput);
  else job->path = DefaultPrintFile();
  if (const char* lp = std::getenv("BRISLE_PRINT_LP"); lp && *lp && std::strcmp(lp, "0") != 0) job->lpDest = lp;
  cairo_surface_t* cs = cairo_pdf_surface_create(job->path.c_str(), kPageWidthPx * kPointsPerInch / GDI_PRINTER_DPI,
                                                 kPageHeightPx * kPointsPerInch / GDI_PRINTER_DPI);
  if (cairo_surface_status(cs) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(cs);
    return SP_ERROR;
  }
  if (doc && doc->lpszDocName)
    cairo_pdf_surface_set_metadata(cs, CAIRO_PDF_METADATA_TITLE, WinAnsiToUtf8(doc->lpszDocName).c_str());
  auto surface = std::make_shared<Surface>();
  surface->cs = cs;
  surface->width = kPageWidthPx;
  surface->height = kPageHeightPx;
  surface->vector = true;
  dc->surface = surface;
  dc->job = std::move(job);
  dc->ClipChanged();
  static int nextJob = 1;
  return nextJob++;
}

int StartPage(HDC hdc) {
  DC* dc = PrinterDC(hdc);
  if (!dc || !dc->job || dc->job->pageOpen) return SP_ERROR;
  dc->job->pageOpen = true;
  return 1;
}

int EndPage(HDC hdc) {
  DC* dc = PrinterDC(hdc);
  if (!dc || !dc->job || !dc->job->pageOpen) return SP_ERROR;
  cairo_surface_show_page(dc->surface->cs);
  dc->job->pageOpen = false;
  ++dc->job->pages;
  if (dc->abortProc && !dc->abortProc(hdc, 0)) {
    AbortDoc(hdc);
    return SP_APPABORT;
  }
  return 1;
}

int EndDoc(HDC hdc) {
  DC* dc = PrinterDC(hdc);
  if (!dc || !dc->job) return SP_ERROR;
  if (dc->job->pageOpen && EndPage(hdc) < 0) return SP_ERROR;
  cairo_surface_finish(dc->surface->cs);
  bool ok = cairo_surface_status(dc->surface->cs) == CAIRO_STATUS_SUCCESS;
  dc->surface.reset();
  std::unique_ptr<PrintJob> job = std::move(dc->job);
  dc->ClipChanged();
  if (ok && !job->lpDest.empty()) ok = SendToLp(job->path, job->lpDest);
  return ok ? 1 : SP_ERROR;
}

int AbortDoc(HDC hdc) {
  DC* dc = PrinterDC(hdc);
  if (!dc || !dc->job) return SP_ERROR;
  cairo_surface_finish(dc->surface->cs);
  dc->surface.reset();
  unlink(dc->job->path.c_str());
  dc->job.reset();
  dc->ClipChanged();
  return 1;
}

int SetAbortProc(HDC hdc, ABORTPROC proc) {
  DC* dc = PrinterDC(hdc);
  if (!dc) return SP_ERROR;
  dc->abortProc = proc;
  return 1;
}
