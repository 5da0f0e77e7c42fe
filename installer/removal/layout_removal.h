// Taking a keyboard back out: what installing a catalogue entry did, for the
// layout that the catalogue's library names, and nothing else. The steps
// run in an order that leaves the machine consistent when one of them
// fails, and a removal run again completes what an earlier one left:
//   1. each user's Preload values that name the layout go, the later ones
//      renamed down, and the layout leaves the user's keyboard session;
//   2. the last-installation value that names the layout key, then the
//      layout's subkey of the Keyboard Layouts key;
//   3. the library in the system directory, unless another subkey names it.
// A layout that is some user's only preloaded layout is not removed. The
// removal holds the install mutex, so no install runs meanwhile; its only
// reports are message boxes, owned by no window.
#pragma once

#include <string>
#include <vector>

#include "framework/cstring.h"
#include "framework/cwnd.h"

enum class RemovalOutcome {
  kRemoved,       // the success message
  kNotAvailable,  // the catalogue has no such label
  kNotInstalled,  // nothing of that layout to remove
  kRefused,       // some user's only preloaded layout
  kFailed,        // a failure, told; running the removal again completes it
};

class LayoutRemoval {
 public:
  // Removes the keyboard that the catalogue of the current directory lists
  // as `label`.
  RemovalOutcome Remove(const CString& label);

 private:
  struct Registration {
    std::string layout_key;  // the subkey that names the library; empty: none
    bool library_named_elsewhere = false;
  };

  BOOL FindRegistration(const std::string& catalogue_key, const std::string& file,
                        Registration* registration);
  BOOL UsersWithOnlyThisLayout(const std::string& layout_key, std::vector<std::string>* users,
                               std::vector<std::string>* refusing);
  BOOL TakeOutOfUsers(const std::vector<std::string>& users, const std::string& layout_key);
  BOOL DeleteRegistration(const std::string& layout_key);
  BOOL DeleteLibrary(const std::string& file);
  RemovalOutcome Failed(const CString& label);
  void ReportProblem(const std::string& problem);

  CWnd owner_;  // no window: the boxes have no owner
};
