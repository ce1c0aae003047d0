#include "viewer/control/vuelix_prop_page.h"

#include "viewer/control/vuelix_app.h"

namespace {

const zy::com::DispatchTable<CVuelixPropPage>& page_table() {
  static const zy::com::DispatchTable<CVuelixPropPage> t;
  return t;
}

}  // namespace

CVuelixPropPage::CVuelixPropPage() : dispatch_(*this, page_table()) {
  vuelix::vuelix_app().object_created();
}

CVuelixPropPage::~CVuelixPropPage() { vuelix::vuelix_app().object_destroyed(); }

std::string CVuelixPropPage::caption() const {
  return vuelix::vuelix_app().text(vuelix::res::page_caption);
}

std::string CVuelixPropPage::text() const { return "Vuelix: no properties to set here."; }
