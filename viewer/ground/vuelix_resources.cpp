/*
 * Picks the language of the control's texts and looks them up by id. Two tables are involved: the
 * built-in Chinese one, built once on first use, and the chosen English one, which stays empty
 * while Chinese is in force. use_strings fills or empties the chosen table and passes the same
 * choice to the libraries below and to Qt's translator. load_text then tries the chosen table and
 * falls back to the built-in one id by id, so a partial English file still leaves every built-in
 * id with a text. Tables hold CP936; the last two functions convert on the way out.
 */
#include "viewer/ground/vuelix_resources.h"

#include <cstdlib>
#include <filesystem>

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QPointer>
#include <QString>
#include <QTranslator>

#include "platform/codec.h"
#include "platform/profile.h"
#include "platform/ui_service.h"

namespace vuelix {

namespace {

// text() returns a reference, so an unknown id needs a string that outlives the call.
const std::string kNone;

// Kept as UTF-8 in the source and converted to CP936 when the table is built.
struct Builtin {
  UINT id;
  const char* utf8;
};
// The built-in (Chinese) texts; ids 5 and 200 are English in this table too.
constexpr Builtin kChinese[] = {
    {res::control_type_name, "Vuelix 浏览控件"},
    {res::page_type_name, "Vuelix Property Page"},
    {res::page_caption, "General"},
    // Dialogs and printing.
    {res::ok, "确定"},
    {res::cancel, "取消"},
    {res::layer_caption, "图层"},
    {res::layer_new, "新建"},
    {res::layer_delete, "删除"},
    {res::layer_current, "当前图层"},
    {res::layer_count, "图层总数"},
    {res::layer_columns,
     "图层名字,60;开/关,45;冻结,45;锁定,45;图层颜色,60;线型,45;线宽,45;打印颜色,60;打印,45"},
    {res::layer_zero_kept, "该图层为默认图层不能删除"},
    {res::layer_current_kept, "当前图层不能删除"},
    {res::layer_delete_command, "删除图层"},
    {res::layer_entities_kept, "图层上的对象无法移到图层0，不能删除该图层"},
    {res::layer_name_refused, "图层名字不能相同或不能为空或图层名字不能是0"},
    {res::layer_width_default, "默认"},
    {res::find_caption, "搜索文字"},
    {res::find_prompt, "请输入文字"},
    {res::find_next, "查找下一个"},
    {res::find_quit, "&退出"},
    {res::find_starting, "开始查找..."},
    {res::find_restarted, "开始查找"},
    {res::find_not_found, "找不到文字“%1”"},
    {res::find_wrapped, "已查到图形末尾，再按“查找下一个”从头查找"},
    {res::version_caption, "Vuelix 版本信息"},
    {res::version_title, "Vuelix ActiveX Control, Version 4.x"},
    {res::version_notice, "Copyright (C) Kadrel. All rights reserved."},
    {res::version_support, "技术支持"},
    {res::version_web, "网址:"},
    {res::version_mail, "电子邮件:"},
    {res::version_release, "RELEASE版本"},
    {res::version_development, "开发版本"},
    {res::version_install_dir, "安装路径"},
    {res::version_fonts_dir, "字体路径"},
    {res::version_draw_time, "显示费时:"},
    {res::version_app, "应用程序版本:"},
    {res::version_build, "内部版本:"},
    {res::version_read, "打开版本:"},
    {res::version_saved, "保存版本:"},
    {res::version_document, "当前文件:"},
    {res::version_drawing, "图形文件:"},
    {res::file_preview, "&P预览"},
    {res::filter_supported, "所有支持格式"},
    {res::filter_krx, "Kadrel文件格式(*.krx)"},
    {res::filter_acad, "AutoCAD文件格式(*.dwg,*.dxf,*.dwf)"},
    {res::filter_dgn, "Micstation文件格式(*.dgn)"},
    {res::filter_mif, "MapInfo文件格式 (*.mif)"},
    {res::filter_raster, "光珊文件格式"},
    {res::filter_all, "All Files (*.*)"},
    {res::place_history, "历史记录"},
    {res::place_documents, "我的文档"},
    {res::place_desktop, "桌面"},
    {res::place_favourites, "收藏夹"},
    {res::place_network, "网络邻居"},
    {res::file_open_button, "&O打开"},
    {res::file_save_button, "&S保存"},
    {res::page_setup_caption, "页面设置"},
    {res::page_fit, "缩放至页面大小"},
    {res::page_centre, "居中打印"},
    {res::page_scale, "缩放比例："},
    {res::page_header, "页眉"},
    {res::page_top_left, "左上"},
    {res::page_top_centre, "中上"},
    {res::page_top_right, "右上"},
    {res::page_header_on, "打印时使用页眉"},
    {res::page_footer, "页脚"},
    {res::page_bottom_left, "左下"},
    {res::page_bottom_centre, "中下"},
    {res::page_bottom_right, "右下"},
    {res::page_footer_on, "打印时使用页脚"},
    {res::page_watermark, "水印文字"},
    {res::print_no_printer, "没有默认打印机,或者没有安装打印机!"},
    {res::print_no_area, "页边距过大，页面上没有可打印的区域。"},
    {res::print_too_many_pages, "按此比例打印需要的页数过多，请改用较小的比例。"},
    {res::print_start_failed, "打印作业无法开始。"},
    {res::print_page_failed, "打印作业出错，已中止。"},
    {res::print_no_file, "此文件不存在，无法进行打印操作！"},
    {res::print_bad_file, "打印文件须以 .pdf 结尾，且不能覆盖已有的非 PDF 文件。"},
    {res::preview_caption, "打印预览"},
    {res::preview_print, "打印"},
    {res::preview_next, "下一页"},
    {res::preview_previous, "上一页"},
    {res::preview_two_pages, "两页"},
    {res::preview_one_page, "一页"},
    {res::preview_zoom_in, "放大"},
    {res::preview_zoom_out, "缩小"},
    {res::preview_close, "关闭"},
    {res::progress_caption, "正在打印  %1  .."},
    {res::progress_printing, "Printing %1 on %2 on %3  .."},
    {res::progress_default_printer, "default"},
    {res::progress_cancel, "cancel"},
    {res::progress_minutes, "%1 minuti, %2 secondi"},
    {res::progress_seconds, "%1 secondi"},
    {res::progress_page, "Page %1 of %2, %3 left to end .."},
    {res::print_set_caption, "打印绘图设置"},
    {res::print_set_general, "一般属性"},
    {res::print_set_pens, "笔表"},
    {res::print_set_print, "打印/绘图"},
    {res::print_set_preview, "预览"},
    {res::print_set_all, "全部打印"},
    {res::print_set_screen, "显示区域"},
    {res::print_set_window, "框选打印"},
    {res::print_set_top_left, "左上角"},
    {res::print_set_bottom_right, "右下角"},
    {res::print_set_pick, "选择打印区域"},
    {res::print_set_name, "名称:"},
    {res::print_set_port, "端口:"},
    {res::print_set_printer, "打印机设置"},
    {res::print_set_all_pages, "所有"},
    {res::print_set_some_pages, "选择页"},
    {res::print_set_from, "从"},
    {res::print_set_to, "到"},
    {res::print_set_margin_top, "顶端距离:"},
    {res::print_set_margin_bottom, "低端距离:"},
    {res::print_set_margin_left, "左边距离:"},
    {res::print_set_margin_right, "右边距离:"},
    {res::print_set_pen_number, "N0."},
    {res::print_set_pen_colour, "颜色"},
    {res::print_set_pen_width, "线宽"},
    {res::print_set_pen, "笔号"},
    {res::print_set_first_page, "请输入 1 到 65535 之间的整数。"},
    {res::print_set_last_page, "请输入 0 到 65535 之间的整数。"},
    {res::print_set_no_view, "CVantorView为空!"},
    {res::print_set_margin_unit, "厘米"},
};

}  // namespace

// The test for the table comes first, so without an English file even setting 1 gives Chinese.
// With the file and setting -1, a Taiwan system (1028) gets English, because only 2052 counts as
// Chinese here; a setting of 2 gives Chinese on every system.
Language choose_language(int setting, uint16_t system_language, bool english_found) {
  if (!english_found) return Language::chinese;
  if (setting == 1) return Language::english;
  if (setting == -1 && system_language != kLangChinesePrc) return Language::english;
  return Language::chinese;
}

uint16_t system_language_id() {
  const char* locale = nullptr;
  // An empty variable counts as unset: with LC_ALL set to "" and LANG set to zh_TW, and
  // LC_MESSAGES unset, the loop goes on to LANG.
  for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char* v = std::getenv(name);
    if (v && *v) {
      locale = v;
      break;
    }
  }
  // Lower case lets zh_TW and ZH_tw compare alike. With no locale set the string is empty and the
  // result is 1033.
  const std::string l = zy::to_lower_mbcs(locale ? locale : "");
  // language[_territory][.codeset][@modifier]
  const std::string lang = l.substr(0, l.find_first_of("_.@"));
  if (lang != "zh") return 1033;
  // The two letters after the underscore: "zh_tw.big5" gives "tw" and so 1028, while "zh.utf-8"
  // has a dot at that place, gives an empty territory and ends as 2052.
  const std::string terr = l.size() > 3 && l[2] == '_' ? l.substr(3, 2) : "";
  if (terr == "tw") return 1028;
  if (terr == "hk") return 3076;
  if (terr == "sg") return 4100;
  if (terr == "mo") return 5124;
  return kLangChinesePrc;
}

// The view's texts are stored second, so an id present in both lists takes the view's wording.
Resource_Strings Resource_Strings::chinese() {
  Resource_Strings r;
  for (const Builtin& b : kChinese) r.texts_[b.id] = zy::utf8_to_cp936(b.utf8);
  for (const Builtin_Text& b : view_texts()) r.texts_[b.id] = zy::utf8_to_cp936(b.utf8);
  return r;
}

// Replaces the whole table on success and leaves the old one untouched on failure, since the
// entries are gathered in a local map first.
bool Resource_Strings::load(std::string_view cp936_file) {
  std::error_code ec;
  if (!std::filesystem::is_regular_file(zy::profile_path(cp936_file), ec)) return false;
  std::map<UINT, std::string> texts;
  for (const std::string& key : zy::profile_keys(cp936_file, "Strings")) {
    char* end = nullptr;
    const long id = std::strtol(key.c_str(), &end, 10);
    // Skips keys that are not a whole decimal number from 0 to 65535: "abc" has no digits, "12x"
    // has a rest, and 70000 is too large. A number too big for long comes back as its largest
    // value and is refused too.
    if (end == key.c_str() || *end || id < 0 || id > 65535) continue;
    auto v = zy::profile_value(cp936_file, "Strings", key);
    if (!v) continue;
    // As profiles do, a value in double quotes loses them: that keeps its blanks at the ends.
    if (v->size() >= 2 && v->front() == '"' && v->back() == '"') *v = v->substr(1, v->size() - 2);
    // Keys such as "5" and "05" name the same id; the one read later wins.
    texts[UINT(id)] = *v;
  }
  // A file without a single usable entry counts as a failure, so a loaded table is never empty.
  if (texts.empty()) return false;
  texts_ = std::move(texts);
  return true;
}

const std::string& Resource_Strings::text(UINT id) const {
  auto it = texts_.find(id);
  return it == texts_.end() ? kNone : it->second;
}

// In ascending order, as the map keeps its keys sorted.
std::vector<UINT> Resource_Strings::ids() const {
  std::vector<UINT> out;
  out.reserve(texts_.size());
  for (const auto& [id, text] : texts_) out.push_back(id);
  return out;
}

namespace {

// The module's choice, a copy, so it outlives the module object that made it (everything
// runs on the window thread).
Resource_Strings& chosen_english() {
  // Starts empty, which means the built-in Chinese texts until use_strings fills it.
  static Resource_Strings table;
  return table;
}

const Resource_Strings& builtin() {
  static const Resource_Strings table = Resource_Strings::chinese();
  return table;
}

}  // namespace

// Whether the chosen table is empty decides everything that follows, not the language argument:
// English with a null or empty table leaves the texts, the libraries and Qt in Chinese. References
// that load_text gave out from the earlier chosen table must not be used after this call.
void use_strings(Language language, const Resource_Strings* english) {
  chosen_english() = language == Language::english && english ? *english : Resource_Strings();
  // The plug-ins and libraries below word their messages in the same language.
  zy::set_ui_english(!chosen_english().empty());
  use_qt_translations(chosen_english().empty());
}

void use_qt_translations(bool chinese) {
  // Qt's own words (standard buttons, the file dialog) follow the window's language.
  static QPointer<QTranslator> qt_words;  // goes with the application object
  // The translator needs the application object as its parent, so a call made before that exists
  // has no effect and must be repeated later.
  QCoreApplication* app = QCoreApplication::instance();
  if (!app) return;
  // The parent deletes the translator with the application, which resets the pointer, so a new
  // application object gets a new translator.
  if (!qt_words) {
    qt_words = new QTranslator(app);
    if (!qt_words->load(QLocale(QLocale::Chinese, QLocale::China), QStringLiteral("qtbase"),
                        QStringLiteral("_"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
      return;  // Qt's translations are not installed: its words stay as Qt has them
  }
  // Reached with an empty translator when an earlier call could not load the file; loading is not
  // tried again for the same application.
  if (qt_words->isEmpty()) return;
  if (chinese) QCoreApplication::installTranslator(qt_words);
  else QCoreApplication::removeTranslator(qt_words);
}

// An English entry with an empty value counts as missing, so its Chinese text is shown. The result
// refers to a table entry, so copy it if it must outlast the next use_strings.
const std::string& load_text(UINT id) {
  const std::string& english = chosen_english().text(id);
  return english.empty() ? builtin().text(id) : english;
}

QString load_qtext(UINT id) { return zy::qstr_from_cp936(load_text(id)); }

// Converts anew and returns its own string, so unlike load_text's reference it stays valid after a
// change of language.
std::string ui_text(UINT id) { return zy::cp936_to_utf8(load_text(id)); }

}  // namespace vuelix
