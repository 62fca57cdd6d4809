// Driving the notification dialogs headless: each modal dialog that waits for a person
// gets the next step given with Then (the step gets the dialog's window); a dialog that
// its step leaves open is then cancelled. Message boxes take their default button unless
// the answers say otherwise (WinSetAnswers); BoxTexts gives what they said.
#pragma once

#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "notifytest.h"
#include "win/harness.h"

class DialogTest : public NotifyTest {
 protected:
  void SetUp() override {
    NotifyTest::SetUp();
    m_harness.OnModal([this](HWND modal, const std::string& kind) {
      if (kind != "dialog" || m_steps.empty()) return;
      std::function<void(HWND)> step = std::move(m_steps.front());
      m_steps.pop_front();
      step(modal);
    });
  }
  void TearDown() override {
    EXPECT_TRUE(m_steps.empty()) << m_steps.size() << " dialog steps were not run";
    NotifyTest::TearDown();
  }

  void Then(std::function<void(HWND)> step) { m_steps.push_back(std::move(step)); }

  // A push button pressed, as the dialog manager reports it.
  static void Press(HWND dlg, int id) {
    SendMessage(dlg, WM_COMMAND, static_cast<WPARAM>(id), MAKELPARAM(WinHandleWord(GetDlgItem(dlg, id)), BN_CLICKED));
  }
  // A click on a check box or radio button.
  void Click(HWND dlg, int id) { m_harness.Click(GetDlgItem(dlg, id), 4, 4); }
  static bool Enabled(HWND dlg, int id) { return IsWindowEnabled(GetDlgItem(dlg, id)) != FALSE; }

  // The texts of the message boxes shown since the last call.
  std::vector<std::string> BoxTexts() {
    std::vector<std::string> texts;
    const std::vector<std::string>& lines = WinHarness::Lines();
    for (; m_linesSeen < lines.size(); ++m_linesSeen) {
      const std::string& line = lines[m_linesSeen];
      if (line.rfind("box ", 0) != 0) continue;
      // box "Caption" "Text" ...: the second quoted string, unescaped.
      size_t at = line.find("\" \"");
      std::string text;
      for (size_t i = at + 3; i < line.size() && line[i] != '"'; ++i) {
        if (line[i] == '\\' && i + 1 < line.size()) ++i;
        text += line[i];
      }
      texts.push_back(text);
    }
    return texts;
  }

  WinHarness m_harness;
  std::deque<std::function<void(HWND)>> m_steps;
  size_t m_linesSeen = 0;
};
