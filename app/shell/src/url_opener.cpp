#include "tarnhold/app/url_opener.h"

#include "tarnhold/app/prompts.h"

namespace tarnhold::app {

os::OpenResult AlertingUrlOpener::open(const std::string& url) {
  os::OpenResult result = opener_.open(url);
  if (!result) {
    Alert alert;
    alert.style = Alert::Style::warning;
    alert.setMessage({"Couldn't open ", Quoted{url}});
    alert.addInformative({Quoted{result.failure}});
    prompts_.activateApp();
    prompts_.runAlert(alert);
  }
  return result;
}

}  // namespace tarnhold::app
