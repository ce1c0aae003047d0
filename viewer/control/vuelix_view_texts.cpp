// The built-in (Chinese) texts of the view, its frame and its tools.
#include "viewer/control/vuelix_resources.h"
#include "viewer/control/vuelix_string_ids.h"

namespace vuelix {

// Supplies the default wording for the view as one table that pairs each string id with its UTF-8
// text: tooltips, tool names, undo labels, status lines and the reasons an open can fail. It does
// no lookup or formatting itself. Some texts carry %1, and the version message also %2, so a
// reworded text has to keep these markers for the values to appear. One entry, font_progress,
// holds a typeface name instead of wording to show.
const std::vector<Builtin_Text>& view_texts() {
  // Built on the first call and kept until the process ends, so the returned reference stays valid
  // for callers that hold on to it.
  static const std::vector<Builtin_Text> t = {
      {res::tip_close, "关闭"},
      {res::tip_open, "打开"},
      {res::tip_print, "打印"},
      {res::tip_print_setup, "打印设置"},
      {res::tip_page_setup, "页面设置"},
      {res::tip_pan, "显示平移"},
      {res::tip_zoom_window, "框选放大"},
      {res::tip_zoom_realtime, "自由缩放"},
      {res::tip_zoom_all, "全部显示"},
      {res::tip_zoom_out, "显示缩小"},
      {res::tip_zoom_in, "显示放大"},
      {res::tip_redraw, "显示刷新"},
      {res::tip_layers, "图层"},
      {res::tip_find, "查找"},
      {res::tip_select, "选择"},
      {res::tip_measure, "测量"},
      {res::tip_sketch, "草图"},
      {res::tip_help, "帮助"},
      {res::tip_bird_view, "鸟瞰"},
      {res::tip_eagle_view, "鹰眼"},
      {res::tip_prev_drawing, "前一张图"},
      {res::tip_next_drawing, "后一张图"},
      {res::tool_pan, "平移"},
      {res::tool_zoom_window, "框选放大"},
      {res::tool_select, "选择"},
      {res::tool_measure, "测量距离"},
      {res::tool_sketch, "徒手绘画"},
      {res::tool_print_window, "框选打印"},
      {res::undo_polyline, "创建折线"},
      {res::undo_rotate, "旋转"},
      {res::layout_model, "模型空间"},
      {res::msg_open_link, "打开链接 %1 ?"},
      {res::msg_url_failed, "URL文件无法打开,\r\n可能是文件地址或网路连接错误"},
      {res::msg_file_missing, "打开失败，找不到此文件"},
      {res::msg_reading, "正在读取图形文件..."},
      {res::msg_rebuilding, "正在重建显示数据..."},
      {res::font_progress, "宋体"},
      {res::msg_open_folder, "打开失败：%1 是一个文件夹，不是图形文件。"},
      {res::msg_open_unreadable, "打开失败：没有权限读取 %1。"},
      {res::msg_open_empty, "打开失败：%1 是一个空文件，里面没有图形。"},
      {res::msg_open_not_drawing, "打开失败：%1 不是图形文件，或者不是本程序能读的格式。"},
      {res::msg_open_version,
       "打开失败：%1 是 %2 版本的 DWG 图形，本程序不能读这个版本（能读 R13 到 2018 版本）。"},
      {res::msg_open_damaged, "打开失败：%1 已损坏或不完整。"},
  };
  return t;
}

}  // namespace vuelix
