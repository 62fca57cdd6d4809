// Printing to PDF files, and PNG snapshots of the screen.
#include <gtest/gtest.h>

#include <cairo.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "gdi_test_util.h"
#include "win/gdi_host.h"

namespace {

// The process id goes at the very end, as in "brisle-job.pdf-1234", so test runs at the same time
// do not share files. An empty TMPDIR counts as unset.
std::string TempPath(const char* name) {
  const char* tmp = std::getenv("TMPDIR");
  return std::string(tmp && *tmp ? tmp : "/tmp") + "/" + name + "-" + std::to_string(getpid());
}

// The page count pdfinfo reports, or -1.
int PdfPages(const std::string& path) {
  std::string cmd = "pdfinfo '" + path + "' 2>/dev/null";
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) return -1;
  char line[512];
  // Stays -1 if the tool is not installed: the shell still starts, but no line of its output
  // matches.
  int pages = -1;
  while (fgets(line, sizeof line, p))
    if (std::sscanf(line, "Pages: %d", &pages) == 1) break;
  pclose(p);
  return pages;
}

// The page rendered at 30 pixels per inch by pdftoppm, as RGB rows; empty on failure.
struct Raster {
  int width = 0;
  int height = 0;
  std::vector<unsigned char> rgb;
  COLORREF At(int x, int y) const {
    // Rows follow each other without padding, three bytes a pixel. The point must lie inside the
    // page and the pixels must have been read. The cast widens the product before it is multiplied
    // out.
    const unsigned char* p = &rgb[(static_cast<size_t>(y) * width + x) * 3];
    return RGB(p[0], p[1], p[2]);
  }
};
Raster RenderPage(const std::string& pdf) {
  std::string prefix = pdf + "-page";
  // With -singlefile the tool adds no page number, so the output is exactly the prefix plus
  // ".ppm".
  std::string cmd = "pdftoppm -r 30 -f 1 -l 1 -singlefile '" + pdf + "' '" + prefix + "'";
  Raster r;
  if (std::system(cmd.c_str()) != 0) return r;
  std::string ppm = prefix + ".ppm";
  FILE* f = std::fopen(ppm.c_str(), "rb");
  if (!f) return r;
  int maxval = 0;
  // A maximum of 255 means one byte per channel, which the size computed below relies on.
  if (std::fscanf(f, "P6 %d %d %d", &r.width, &r.height, &maxval) == 3 && maxval == 255) {
    // Exactly one whitespace byte separates the header from the pixels. Letting fscanf skip
    // whitespace could swallow pixel bytes that happen to look like blanks.
    std::fgetc(f);
    r.rgb.resize(static_cast<size_t>(r.width) * r.height * 3);
    if (std::fread(r.rgb.data(), 1, r.rgb.size(), f) != r.rgb.size()) r.rgb.clear();
  }
  std::fclose(f);
  std::remove(ppm.c_str());
  return r;
}

void PrintPages(HDC printer, int pages) {
  // The height is in logical units, and the font is used in hundredths of an inch: 12 units are
  // 0.12 inch, or 36 pixels at 300 dpi.
  HFONT f = CreateFont(-12, 0, 0, 0, FW_NORMAL, 0, 0, 0, ANSI_CHARSET, 0, 0, 0, 0, "Arial");
  for (int page = 1; page <= pages; ++page) {
    // A failed ASSERT leaves only this helper; the calling test goes on to its own checks.
    ASSERT_GT(StartPage(printer), 0);
    SetMapMode(printer, MM_LOENGLISH);
    HFONT old = SelectObject(printer, f);
    std::string title = "Page " + std::to_string(page) + " \xE4";
    // In this mode y grows upwards, so positions down the page are negative. (100, -100) is one
    // inch in from the left and the top, pixel (300, 300).
    TextOut(printer, 100, -100, title.c_str(), static_cast<int>(title.size()));
    Rectangle(printer, 100, -200, 400, -300);
    MoveToEx(printer, 100, -400, nullptr);
    LineTo(printer, 700, -400);
    // The font has to leave the DC before it can be deleted after the loop.
    SelectObject(printer, old);
    ASSERT_GT(EndPage(printer), 0);
  }
  DeleteObject(f);
}

TEST(GdiPrint, PrinterAnswersForA300DpiA4Page) {
  HDC printer = CreateDC("WINSPOOL", "Brisle Printer", nullptr, nullptr);
  ASSERT_NE(printer, nullptr);
  EXPECT_EQ(GetDeviceCaps(printer, LOGPIXELSX), 300);
  EXPECT_EQ(GetDeviceCaps(printer, LOGPIXELSY), 300);
  // A4 is 210 x 297 mm: 210 / 25.4 * 300 gives 2480 and 297 / 25.4 * 300 gives 3508.
  EXPECT_EQ(GetDeviceCaps(printer, HORZRES), 2480);
  EXPECT_EQ(GetDeviceCaps(printer, VERTRES), 3508);
  EXPECT_EQ(GetDeviceCaps(printer, HORZSIZE), 210);
  EXPECT_EQ(GetDeviceCaps(printer, TECHNOLOGY), DT_RASPRINTER);
  EXPECT_EQ(GetDeviceCaps(printer, NUMCOLORS), 2);
  HDC screen = CreateDC("DISPLAY", nullptr, nullptr, nullptr);
  // Read as a signed 16-bit number, the count must still exceed 2. A value of 65535 would become
  // -1 and fail.
  EXPECT_GT(static_cast<int16_t>(GetDeviceCaps(screen, NUMCOLORS)), 2);
  EXPECT_EQ(GetDeviceCaps(screen, LOGPIXELSY), 96);
  EXPECT_EQ(GetDeviceCaps(screen, HORZRES), GdiScreenWidth());
  DeleteDC(screen);
  // Drawing outside a page goes nowhere and does no harm.
  EXPECT_TRUE(Rectangle(printer, 0, 0, 10, 10));
  // There is no job yet, and a page needs one.
  EXPECT_EQ(StartPage(printer), SP_ERROR);
  DeleteDC(printer);
}

TEST(GdiPrint, AJobWritesOnePdfPagePerPage) {
  std::string path = TempPath("brisle-job.pdf");
  HDC printer = CreateDC("WINSPOOL", "Brisle Printer", nullptr, nullptr);
  DOCINFO doc{sizeof(DOCINFO), "Map \xC4", path.c_str()};
  ASSERT_GT(StartDoc(printer, &doc), 0);
  EXPECT_EQ(StartDoc(printer, &doc), SP_ERROR);  // one job at a time
  // The refused second start must leave the running job intact, which the page count below
  // confirms.
  PrintPages(printer, 3);
  ASSERT_GT(EndDoc(printer), 0);
  EXPECT_EQ(PdfPages(path), 3);
  std::remove(path.c_str());

  // The default printer writes the file the setting names; an aborted job leaves none.
  std::string fallback = TempPath("brisle-default.pdf");
  setenv("BRISLE_PRINT_FILE", fallback.c_str(), 1);
  // No output name is given here, so the file comes from the environment setting.
  DOCINFO plain{sizeof(DOCINFO), "Plain", nullptr};
  ASSERT_GT(StartDoc(printer, &plain), 0);
  PrintPages(printer, 2);
  ASSERT_GT(EndDoc(printer), 0);
  EXPECT_EQ(PdfPages(fallback), 2);
  std::remove(fallback.c_str());
  // The previous output was removed first, so a file found after the abort could only come from
  // this job.
  ASSERT_GT(StartDoc(printer, &plain), 0);
  PrintPages(printer, 1);
  EXPECT_GT(AbortDoc(printer), 0);
  EXPECT_NE(access(fallback.c_str(), F_OK), 0);
  unsetenv("BRISLE_PRINT_FILE");

  // The abort procedure is asked at every page end; FALSE cancels the job.
  static int calls = 0;
  // The first page end makes the count 1 and returns TRUE; the second makes it 2 and returns
  // FALSE.
  SetAbortProc(printer, [](HDC, int) -> BOOL { return ++calls < 2; });
  ASSERT_GT(StartDoc(printer, &doc), 0);
  StartPage(printer);
  EXPECT_GT(EndPage(printer), 0);
  StartPage(printer);
  EXPECT_EQ(EndPage(printer), SP_APPABORT);
  // The cancelled page end has already finished the job, so there is none left to end. The file is
  // gone although its first page was completed.
  EXPECT_EQ(EndDoc(printer), SP_ERROR);
  EXPECT_NE(access(path.c_str(), F_OK), 0);
  DeleteDC(printer);
}

TEST(GdiPrint, PagesShowWhatWasDrawnWhereItWasDrawn) {
  std::string path = TempPath("brisle-pixels.pdf");
  HDC printer = CreateDC("WINSPOOL", "Brisle Printer", nullptr, nullptr);
  DOCINFO doc{sizeof(DOCINFO), "Pixels", path.c_str()};
  ASSERT_GT(StartDoc(printer, &doc), 0);
  ASSERT_GT(StartPage(printer), 0);
  // Device pixels 300 to 600 become 30 to 60 at the 30 dpi of the rendering, so (45, 45) below is
  // the middle of the square.
  RECT black{300, 300, 600, 600};
  FillRect(printer, &black, StockBrush(BLACK_BRUSH));
  // A 10 x 10 bitmap stretched over a square inch; the icon pair of mask and image.
  Canvas red(10, 10);
  HBRUSH redBrush = CreateSolidBrush(RGB(255, 0, 0));
  RECT all{0, 0, 10, 10};
  FillRect(red.dc(), &all, redBrush);
  DeleteObject(redBrush);
  // 900 to 1200 becomes 90 to 120, with its middle at (105, 105).
  StretchBlt(printer, 900, 900, 300, 300, red.dc(), 0, 0, 10, 10, SRCCOPY);
  Canvas mask(10, 10);
  BitBlt(printer, 1500, 300, 10, 10, mask.dc(), 0, 0, SRCAND);  // white mask: no change
  ASSERT_GT(EndPage(printer), 0);
  ASSERT_GT(EndDoc(printer), 0);
  DeleteDC(printer);
  Raster page = RenderPage(path);
  std::remove(path.c_str());
  // 210 / 25.4 * 30 is 248 and 297 / 25.4 * 30 rounds to 351.
  ASSERT_EQ(page.width, 248);  // A4 at 30 dpi
  ASSERT_EQ(page.height, 351);
  // The renderer may round a channel by one.
  auto near = [](COLORREF a, COLORREF b) {
    return std::abs(GetRValue(a) - GetRValue(b)) <= 2 && std::abs(GetGValue(a) - GetGValue(b)) <= 2 &&
           std::abs(GetBValue(a) - GetBValue(b)) <= 2;
  };
  EXPECT_TRUE(near(page.At(45, 45), RGB(0, 0, 0)));
  EXPECT_TRUE(near(page.At(10, 10), RGB(255, 255, 255)));
  EXPECT_TRUE(near(page.At(105, 105), RGB(255, 0, 0)));
  EXPECT_TRUE(near(page.At(150, 31), RGB(255, 255, 255)));
}

TEST(GdiPrint, TheSettingSendsTheFileToLpAsArguments) {
  // A stand-in lp on the PATH records the arguments it was given, one a line.
  std::string dir = TempPath("brisle-lp");
  ASSERT_EQ(mkdir(dir.c_str(), 0700), 0);
  std::string record = dir + "/args";
  std::string script = dir + "/lp";
  FILE* f = std::fopen(script.c_str(), "w");
  ASSERT_NE(f, nullptr);
  // The doubled percent signs reach the script as single ones. The shell's printf repeats its
  // format for each argument, and the quoted "$@" keeps an argument with spaces in one piece.
  std::fprintf(f, "#!/bin/sh\nprintf '%%s\\n' \"$@\" > '%s'\n", record.c_str());
  std::fclose(f);
  chmod(script.c_str(), 0700);
  std::string oldPath = std::getenv("PATH") ? std::getenv("PATH") : "";
  // The new directory goes first, so its lp is found before an installed one.
  setenv("PATH", (dir + ":" + oldPath).c_str(), 1);
  setenv("BRISLE_PRINT_LP", "Office; rm -rf x", 1);  // a value is one argument, never a command

  std::string pdf = dir + "/out.pdf";
  HDC printer = CreateDC("WINSPOOL", "Brisle Printer", nullptr, nullptr);
  DOCINFO doc{sizeof(DOCINFO), "Sent", pdf.c_str()};
  ASSERT_GT(StartDoc(printer, &doc), 0);
  PrintPages(printer, 1);
  EXPECT_GT(EndDoc(printer), 0);
  DeleteDC(printer);
  setenv("PATH", oldPath.c_str(), 1);
  unsetenv("BRISLE_PRINT_LP");

  std::vector<std::string> args;
  // Reading the record straight after EndDoc relies on lp having finished by the time EndDoc
  // returns.
  FILE* r = std::fopen(record.c_str(), "r");
  ASSERT_NE(r, nullptr);
  char line[1024];
  while (std::fgets(line, sizeof line, r)) {
    std::string a(line);
    if (!a.empty() && a.back() == '\n') a.pop_back();
    args.push_back(a);
  }
  std::fclose(r);
  // Had a shell split the value at its spaces or semicolon, the list would have other entries.
  EXPECT_EQ(args, (std::vector<std::string>{"-d", "Office; rm -rf x", pdf}));
  EXPECT_EQ(PdfPages(pdf), 1);
  // The files go first, as rmdir removes only an empty directory.
  for (const std::string& file : {record, script, pdf}) std::remove(file.c_str());
  rmdir(dir.c_str());
}

TEST(GdiPrint, ScreenAndBitmapsWriteAsPng) {
  GdiResetScreen(80, 40);
  HDC dc = GdiCreateScreenDC(0, 0, nullptr);
  RECT all{0, 0, 80, 40};
  FillRect(dc, &all, StockBrush(LTGRAY_BRUSH));
  RECT box{10, 10, 30, 20};
  FillRect(dc, &box, StockBrush(WHITE_BRUSH));
  SetBkMode(dc, TRANSPARENT);
  // The text starts at x = 32, to the right of the white box and away from both pixels tested
  // below.
  TextOut(dc, 32, 12, "Hub", 3);
  GdiReleaseDC(dc);

  std::string path = TempPath("brisle-screen.png");
  ASSERT_TRUE(GdiWriteScreenPng(path.c_str(), nullptr));
  cairo_surface_t* png = cairo_image_surface_create_from_png(path.c_str());
  ASSERT_EQ(cairo_surface_status(png), CAIRO_STATUS_SUCCESS);
  EXPECT_EQ(cairo_image_surface_get_width(png), 80);
  EXPECT_EQ(cairo_image_surface_get_height(png), 40);
  auto* px = reinterpret_cast<uint32_t*>(cairo_image_surface_get_data(png));
  // Cairo gives the stride in bytes, while px steps in 32-bit pixels.
  int stride = cairo_image_surface_get_stride(png) / 4;
  // The mask drops the top byte, which is not part of the colour. (15, 15) lies in the white box
  // and (5, 5) on the gray around it.
  EXPECT_EQ(px[15 * stride + 15] & 0xFFFFFF, 0xFFFFFFu);
  EXPECT_EQ(px[5 * stride + 5] & 0xFFFFFF, 0xC0C0C0u);
  cairo_surface_destroy(png);

  // A part of the screen.
  ASSERT_TRUE(GdiWriteScreenPng(path.c_str(), &box));
  png = cairo_image_surface_create_from_png(path.c_str());
  // The box runs from 10 to 30 and 10 to 20 with its far edges left out, so the image is 20 x 10.
  // It replaces the full picture under the same name.
  EXPECT_EQ(cairo_image_surface_get_width(png), 20);
  EXPECT_EQ(cairo_image_surface_get_height(png), 10);
  cairo_surface_destroy(png);
  std::remove(path.c_str());

  Canvas c(3, 2);
  ASSERT_TRUE(GdiWriteBitmapPng(c.bitmap(), path.c_str()));
  png = cairo_image_surface_create_from_png(path.c_str());
  EXPECT_EQ(cairo_image_surface_get_width(png), 3);
  cairo_surface_destroy(png);
  std::remove(path.c_str());
}

}  // namespace
