#include "app/main_window.h"

#include <curl/curl.h>
#include <wx/dataview.h>
#include <wx/display.h>
#include <wx/iconbndl.h>
#include <wx/image.h>
#include <wx/mstream.h>
#include <wx/sizer.h>
#include <wx/utils.h>

#include <algorithm>
#include <cstdio>
#include <exception>

#include "app/log_view.h"
#include "dedupe/image_entry.h"
#include "panel/control_panel.h"
#include "platform/fs.h"
#include "platform/stop_request.h"
#include "report/hooks.h"
#include "run/boards.h"
#include "run/settings.h"
#include "window/program_icon.h"
#include "window/wx_text.h"

TApp* App = nullptr;

namespace {

// The PNGs of the program's icon, one per size, compiled in (kProgramIconPngs).
#include "program_icon_data.inc"

constexpr int kSashPosition = 200;
// The window's client area, as the design draws it, wherever the screen has room for it.
const wxSize kClientSize(800, 410);
// Narrower than this, the log would show hardly a word of a line.
constexpr int kLogMinWidth = 200;
// What a window manager's frame takes around the client area, at most, on a screen too small for
// the window: room kept free for it when the window is fitted to the screen.
const wxSize kFrameAllowance(16, 48);

// The program's icon at every size drawn: the icon resource of a Windows program, else the PNGs
// compiled in, so that a copy run from any folder shows it, installed or not.
wxIconBundle ProgramIcons() {
  wxIconBundle icons = LinkedProgramIcons();
  if (!icons.IsEmpty()) return icons;
  for (const auto& png : kProgramIconPngs) {
    wxMemoryInputStream stream(png.data, png.size);
    icons.AddIcon(stream, wxBITMAP_TYPE_PNG);
  }
  return icons;
}

wxSize Smaller(const wxSize& a, const wxSize& b) {
  return wxSize(std::min(a.x, b.x), std::min(a.y, b.y));
}

constexpr int kStatusCountWidth = 150;
constexpr int kStatusPercentWidth = 60;
constexpr int kStatusMinHeight = 20;

}  // namespace

void ConnectHooks() {
  Hooks = {.OnLogMessage = &AppendLog,
           .OnProgress = &ShowProgress,
           .OnFinished = &FinishCrawl,
           .OnRunStarted = &StartRunOnWindow,
           .OnNextCheck = &ShowNextCheck,
           .OnImageKept = nullptr,  // the folder shows what was kept
           .OnWatchPause = &PauseWithWindowAlive};
}

void PrepareApplication() {
  curl_global_init(CURL_GLOBAL_DEFAULT);
  InitDuplicateDetection();
  BuildInstructionLines();
  BuildBoardTable();
  App = new TApp();
  wxApp::SetInstance(App);
}

bool TApp::Initialize(int& argc, wxChar** argv) {
  // GDK reads GDK_GL once, as it opens the display; without a word from the user it is set for
  // that moment only.
  const bool ours = !wxGetEnv("GDK_GL", nullptr) && wxSetEnv("GDK_GL", "disable");
  const bool started = wxApp::Initialize(argc, argv);
  if (ours) wxUnsetEnv("GDK_GL");
  return started;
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
  stop::ExitNow(0);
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
  stop::ExitNow(-1);
}

TMainWindow::TMainWindow()
    : wxFrame(nullptr, wxID_ANY, "Brindle Image Crawler", wxDefaultPosition, kClientSize,
              wxDEFAULT_FRAME_STYLE) {
  OnInit();
  FitToScreen();
}

wxSize TMainWindow::NeededClientSize() const {
  const wxSize panel = ControlPanel->GetSizer()->GetMinSize() + ControlPanel->GetWindowBorderSize();
  const int width = std::max(panel.x, FromDIP(kSashPosition)) + SplitterWindow->GetSashSize() +
                    FromDIP(kLogMinWidth);
  const int status = std::max(StatusBar->GetBestSize().y, FromDIP(kStatusMinHeight));
  return wxSize(width, panel.y + status);
}

void TMainWindow::FitToScreen() {
  FitInto(wxDisplay(this).GetClientArea().GetSize() - FromDIP(kFrameAllowance));
}

void TMainWindow::FitInto(const wxSize& room) {
  // The size is the client area's, whatever frame a window manager draws around it. On a screen
  // too small for it (a small one, or a large scale) the window takes what there is, and the
  // control panel scrolls.
  min_client_size_ = Smaller(NeededClientSize(), room);
  SetMinClientSize(min_client_size_);
  SetClientSize(Smaller(FromDIP(kClientSize), room));
}

void TMainWindow::KeepMinimumClientSize(wxSizeEvent& event) {
  // The toolkit keeps the minimum as a size of the whole window, worked out with the frame it
  // expected; once the window manager says what frame it really draws, the same client minimum
  // needs another window minimum.
  const wxSize frame = GetSize() - GetClientSize();
  if (frame != frame_size_ && min_client_size_ != wxDefaultSize) {
    frame_size_ = frame;
    SetMinClientSize(min_client_size_);
  }
  event.Skip();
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
  Bind(wxEVT_SIZE, &TMainWindow::KeepMinimumClientSize, this);
  // The panel tells what Run! would do whenever its inputs change; the status bar shows it.
  Bind(EVT_RUN_DESCRIPTION,
       [this](wxCommandEvent& event) { ShowRunDescription(StatusBar, FromWx(event.GetString())); });
  ShowRunDescription(StatusBar, RunDescription());
  // Escape cancels a run wherever the focus is; otherwise the key goes where it was going.
  Bind(wxEVT_CHAR_HOOK, [](wxKeyEvent& event) {
    if (event.GetKeyCode() != WXK_ESCAPE || !CancelRun()) event.Skip();
  });
}

void TMainWindow::DispatchClose(wxCloseEvent&) {
  // A close can only arrive mid-download through the message pump of a log or progress call; the
  // files still open close as the process ends.
  CurrentDownloadPath.DeleteAll();
  std::fflush(nullptr);
  stop::ExitNow(0);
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
  SplitVertically(ControlPanel, LogView, FromDIP(kSashPosition));
}

TStatusBar::TStatusBar(wxWindow* parent) : wxStatusBar(parent, wxID_ANY, wxSTB_SIZEGRIP) {
  OnInit();
}

int ImageCountFieldWidth(wxWindow* bar) {
  // Wide enough for the largest count anyone will see in the status bar's own font, with the
  // margins the bar draws around a field's text; never narrower than 150 pixels.
  const int text = bar->GetTextExtent("99999 images downloaded").x;
  return std::max(bar->FromDIP(kStatusCountWidth), text + bar->FromDIP(16));
}

void TStatusBar::OnInit() {
  SetFieldsCount(3);
  const int widths[] = {-1, ImageCountFieldWidth(this), FromDIP(kStatusPercentWidth)};
  SetStatusWidths(3, widths);
  SetMinHeight(FromDIP(kStatusMinHeight));
}
