#include "app/main_window.h"

#include <curl/curl.h>
#include <unistd.h>
#include <wx/iconbndl.h>
#include <wx/image.h>
#include <wx/sizer.h>

#include <algorithm>
#include <cstdio>
#include <exception>

#include "app/log_view.h"
#include "dedupe/image_entry.h"
#include "panel/boards.h"
#include "panel/control_panel.h"
#include "panel/settings.h"
#include "platform/fs.h"
#include "platform/paths.h"
#include "platform/process.h"
#include "report/hooks.h"
#include "window/wx_text.h"

TApp* App = nullptr;

namespace {
constexpr int kSashPosition = 200;
constexpr int kIconSizes[] = {16, 24, 32, 48, 64, 128, 256};

// The program's icon at every size drawn: under share/icons beside the executable in the build
// tree, and in the share/icons of the prefix it was installed into.
wxIconBundle ProgramIcons() {
  const std::string folder = fs::FolderOfExecutable(fs::ExecutablePath());
  wxIconBundle icons;
  for (const char* share : {"/share/icons/hicolor/", "/../share/icons/hicolor/"}) {
    for (int size : kIconSizes) {
      const std::string path = folder + share + std::to_string(size) + "x" + std::to_string(size) +
                               "/apps/" + kApplicationId + ".png";
      if (fs::FileType(path) == fs::kFile) icons.AddIcon(ToWx(path), wxBITMAP_TYPE_PNG);
    }
    if (!icons.IsEmpty()) break;
  }
  return icons;
}
constexpr int kStatusCountWidth = 150;
constexpr int kStatusPercentWidth = 60;
constexpr int kStatusMinHeight = 20;
}  // namespace

void ConnectHooks() {
  OnFinished = &FinishCrawl;
  OnLogMessage = &AppendLog;
  OnProgress = &ShowProgress;
  OnRunStarted = &StartRunOnWindow;
  OnNextCheck = &ShowNextCheck;
}

void PrepareApplication() {
  curl_global_init(CURL_GLOBAL_DEFAULT);
  InitDuplicateDetection();
  BuildInstructionLines();
  BuildBoardTable();
  App = new TApp();
  wxApp::SetInstance(App);
}

bool TApp::OnInit() {
  wxImage::AddHandler(new wxPNGHandler);
  ConnectHooks();
  LoadSettings();
  MainWin = new TMainWindow();
  MainWin->Show();
  return true;
}

int TApp::OnExit() {
  std::fputs("AWWWWW\r\n", stdout);
  std::fflush(stdout);
  _exit(0);
}

bool TApp::OnExceptionInMainLoop() {
  try {
    throw;
  } catch (const std::exception& error) {
    std::fprintf(stderr, "%s\n", error.what());
  } catch (...) {
    std::fprintf(stderr, "unknown error\n");
  }
  std::fflush(nullptr);
  _exit(-1);
}

TMainWindow::TMainWindow()
    : wxFrame(nullptr, wxID_ANY, "Brindle Image Crawler", wxDefaultPosition, wxSize(800, 410),
              wxDEFAULT_FRAME_STYLE) {
  OnInit();
}

void TMainWindow::OnInit() {
  auto* sizer = new wxBoxSizer(wxVERTICAL);
  SplitterWindow = new TSplitterWindow(this);
  StatusBar = new TStatusBar(this);
  sizer->Add(SplitterWindow, 1, wxEXPAND, 0);
  sizer->Add(StatusBar, 0, wxEXPAND, 0);
  SetSizer(sizer, true);
  SetIcons(ProgramIcons());
  Bind(wxEVT_CLOSE_WINDOW, &TMainWindow::DispatchClose);
}

void TMainWindow::DispatchClose(wxCloseEvent&) {
  // A close can only arrive mid-download through the message pump of a log or progress call; the
  // files still open close as the process ends.
  CurrentDownloadPath.DeleteAll();
  std::fflush(nullptr);
  _exit(0);
}

TSplitterWindow::TSplitterWindow(wxWindow* parent)
    : wxSplitterWindow(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxSP_LIVE_UPDATE) {
  OnInit();
}

void TSplitterWindow::OnInit() {
  ControlPanel = new TControlPanel(this);
  CreateLogView(this);
  // The panel keeps its width; the log takes every change of the window's width.
  SetSashGravity(0.0);
  SplitVertically(ControlPanel, LogView, kSashPosition);
}

TStatusBar::TStatusBar(wxWindow* parent) : wxStatusBar(parent, wxID_ANY, wxSTB_SIZEGRIP) {
  OnInit();
}

int ImageCountFieldWidth(wxWindow* bar) {
  // Wide enough for the largest count anyone will see in the status bar's own font, with the
  // margins the bar draws around a field's text; never narrower than 150 pixels.
  const int text = bar->GetTextExtent("99999 images downloaded").x;
  return std::max(kStatusCountWidth, text + 16);
}

void TStatusBar::OnInit() {
  SetFieldsCount(3);
  const int widths[] = {-1, ImageCountFieldWidth(this), kStatusPercentWidth};
  SetStatusWidths(3, widths);
  SetMinHeight(kStatusMinHeight);
}
