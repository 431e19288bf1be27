// The application object and the program's one window: a splitter with the control panel and
// the log, and a three-field status bar kept under it by the sizer.
#pragma once

#include <wx/app.h>
#include <wx/frame.h>
#include <wx/splitter.h>
#include <wx/statusbr.h>

class TSplitterWindow : public wxSplitterWindow {
 public:
  explicit TSplitterWindow(wxWindow* parent);
  /// Builds the control panel and the log and splits them 200 pixels from the left.
  void OnInit();
};

/// Pixels the image-count field needs: at least 150, and "99999 images downloaded" in full.
int ImageCountFieldWidth(wxWindow* bar);

class TStatusBar : public wxStatusBar {
 public:
  explicit TStatusBar(wxWindow* parent);
  /// Three fields: what Run! would do (or, during a board crawl, which thread it is at), the image
  /// count and the percentage (60 px).
  void OnInit();
};

class TMainWindow : public wxFrame {
 public:
  /// The window with a client area of 800 x 410 pixels, or as much of it as the screen holds.
  TMainWindow();
  /// Lays out the splitter over the status bar and connects the close handler, Escape (which
  /// cancels a run) and the panel's description of the next run.
  void OnInit();
  /// The client size that shows every control without scrolling: the control panel whole beside
  /// a log of some width, and the status bar under them.
  wxSize NeededClientSize() const;
  /// Fits the window to the screen it is on (FitInto the screen's work area, less room for a
  /// window manager's frame).
  void FitToScreen();
  /// Makes the needed size the smallest the window can be made, and sets the design's client
  /// size, both within `room`; when the room is smaller, the control panel scrolls.
  void FitInto(const wxSize& room);
  /// Removes an image being written and ends the process with status 0.
  static void DispatchClose(wxCloseEvent& event);

  TSplitterWindow* SplitterWindow = nullptr;
  TStatusBar* StatusBar = nullptr;

 private:
  void KeepMinimumClientSize(wxSizeEvent& event);
  wxSize min_client_size_ = wxDefaultSize;  // as FitInto set it
  wxSize frame_size_;                       // what the frame around the client area took last
};

class TApp : public wxApp {
 public:
  /// Starts the toolkit and opens the display, with GTK's OpenGL support off unless the user's
  /// GDK_GL says otherwise: GDK would otherwise load an OpenGL driver (tens of megabytes) to choose
  /// its visuals, for a window that draws nothing with OpenGL. GDK_GL is set only while the
  /// display opens, so that nothing the window starts (a file manager) inherits it.
  bool Initialize(int& argc, wxChar** argv) override;
  /// Connects the hooks, loads the settings and shows the main window.
  bool OnInit() override;
  /// Runs only if the event loop returns by itself; ends the process.
  int OnExit() override;
  /// An error that escapes a handler ends the process with status -1 after printing it.
  bool OnExceptionInMainLoop() override;

  TMainWindow* MainWin = nullptr;
};

/// The one application object.
extern TApp* App;

/// Assigns the hooks of report/hooks.h, as one value, to the window's functions: how the crawler,
/// the index and the start of a run reach the log, the status bar and the end of a run.
void ConnectHooks();

/// Initialises the libraries, the duplicate detection and the fixed tables, and creates App and
/// makes it wxWidgets' application object: everything the process does before wxWidgets starts.
void PrepareApplication();
