// A small wxMSW window built from the classes the program's window uses. With --check it only
// proves the library (a PNG round trip through wxImage) and exits; otherwise it shows the
// window and closes it after a few seconds, for a screenshot.
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/frame.h>
#include <wx/image.h>
#include <wx/listbox.h>
#include <wx/mstream.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/splitter.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/timer.h>
#include <wx/wx.h>

#if !wxUSE_ACCESSIBILITY
#error "wxWidgets was built without accessibility"
#endif
#if !wxUSE_UIACTIONSIMULATOR
#error "wxWidgets was built without the UI action simulator"
#endif

namespace {

bool PngRoundTrip() {
  wxImage image(4, 3);
  image.SetRGB(1, 2, 200, 100, 50);
  wxMemoryOutputStream out;
  if (!image.SaveFile(out, wxBITMAP_TYPE_PNG)) return false;
  wxMemoryInputStream in(out);
  wxImage back;
  return back.LoadFile(in, wxBITMAP_TYPE_PNG) && back.GetWidth() == 4 && back.GetRed(1, 2) == 200 &&
         back.GetBlue(1, 2) == 50;
}

class SmokeFrame : public wxFrame {
 public:
  SmokeFrame() : wxFrame(nullptr, wxID_ANY, "Brindle Crawler (Windows smoke)") {
    auto* splitter = new wxSplitterWindow(this, wxID_ANY);
    auto* panel = new wxPanel(splitter);
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(new wxStaticText(panel, wxID_ANY, "&Folder:"), 0, wxALL, 4);
    sizer->Add(new wxTextCtrl(panel, wxID_ANY, "C:\\Users\\me\\Pictures"), 0, wxEXPAND | wxALL, 4);
    sizer->Add(new wxCheckBox(panel, wxID_ANY, "&Remove duplicates"), 0, wxALL, 4);
    sizer->Add(new wxButton(panel, wxID_ANY, "&Run"), 0, wxALL, 4);
    panel->SetSizer(sizer);
    auto* log = new wxListBox(splitter, wxID_ANY);
    log->Append(wxString::Format("PNG through wxImage: %s", PngRoundTrip() ? "works" : "FAILS"));
    log->Append(wxString::FromUTF8("Unicode: Ünïcödé ✓"));
    splitter->SplitHorizontally(panel, log, 180);
    CreateStatusBar()->SetStatusText(wxVERSION_STRING);
    SetClientSize(800, 410);
    timer_.Bind(wxEVT_TIMER, [this](wxTimerEvent&) { Close(); });
    timer_.StartOnce(8000);
  }

 private:
  wxTimer timer_;
};

}  // namespace

class SmokeApp : public wxApp {
 public:
  bool OnInit() override {
    wxImage::AddHandler(new wxPNGHandler);
    checking_ = argc > 1 && argv[1] == "--check";
    if (!checking_) (new SmokeFrame)->Show();
    return true;
  }
  // The check runs without a main loop: no window, so no display is needed.
  int OnRun() override {
    if (!checking_) return wxApp::OnRun();
    const bool png = PngRoundTrip();
    wxPrintf("wxWidgets %s: PNG round trip %s\n", wxVERSION_NUM_DOT_STRING,
             png ? "works" : "FAILS");
    return png ? 0 : 1;
  }

 private:
  bool checking_ = false;
};

wxIMPLEMENT_APP(SmokeApp);
