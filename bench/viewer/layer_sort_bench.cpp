// Sorting the layer dialog's list of 5,000 layers by name, beside Qt's own item model
// sorting the same texts (plain string order). Each run fills the list from the drawing and
// sorts it once each way.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QStandardItemModel>
#include <memory>
#include <string>

#include "kernel/api/gx_table_api.h"
#include "kernel/core/db/gx_drawing.h"
#include "kernel/core/db/gx_layer.h"
#include "kernel/display/gx_operation.h"
#include "viewer/dialogs/layer_list_model.h"
#include "viewer/dialogs/list_sort_proxy.h"

namespace {

constexpr int kLayers = 5000;

QApplication& app() {
  static int argc = 1;
  static char name[] = "viewer_dialogs_bench";
  static char* argv[] = {name, nullptr};
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  static QApplication* a = new QApplication(argc, argv);
  return *a;
}

// Names as drawings have them: words with numbers, plain numbers, hexadecimal-looking codes.
std::string layer_name(int i) {
  switch (i % 4) {
    case 0: return "A-WALL-" + std::to_string((i * 7919) % 10007);
    case 1: return std::to_string((i * 104729) % 100003);
    case 2: return "fa" + std::to_string(i % 97) + "c";
    default: return std::to_string(i % 1000) + "." + std::to_string(i % 7) + "%";
  }
}

struct Layers {
  Layers() {
    app();
    op.create_drawing("bench");
    for (int i = 0; i < kLayers; ++i) {
      GX_Layer* l = nullptr;
      api_gx_create_layer(l, (layer_name(i) + "_" + std::to_string(i)).c_str(), 7, 0, true, false,
                          false, op.drawing());
    }
  }
  GX_Operation op;
};

Layers& layers() {
  static Layers* l = new Layers();
  return *l;
}

void BM_LayerListSort(benchmark::State& state) {
  Layers& l = layers();
  vuelix::Layer_List_Model model;
  vuelix::List_Sort_Proxy sorter;
  sorter.setSourceModel(&model);
  for (auto _ : state) {
    model.fill(&l.op);
    sorter.sort_by(0, true);
    sorter.sort_by(0, false);
    benchmark::DoNotOptimize(model.text(sorter.source_row(0), 0));
  }
  state.counters["rows"] = model.row_count();
}

void BM_QtItemModelSort(benchmark::State& state) {
  Layers& l = layers();
  QStandardItemModel model;
  for (auto _ : state) {
    model.clear();
    model.setColumnCount(9);
    for (GX_Object* o = l.op.drawing()->layer_list().get_head(); o; o = o->next()) {
      QList<QStandardItem*> row;
      row << new QStandardItem(QString::fromLatin1(static_cast<GX_Layer*>(o)->name().ascii()));
      for (int c = 1; c < 9; ++c) row << new QStandardItem();
      model.appendRow(row);
    }
    model.sort(0, Qt::AscendingOrder);
    model.sort(0, Qt::DescendingOrder);
    benchmark::DoNotOptimize(model.item(0)->text());
  }
  state.counters["rows"] = model.rowCount();
}

// Alternated, so neither side always runs on a warmer machine.
BENCHMARK(BM_LayerListSort)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_QtItemModelSort)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LayerListSort)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_QtItemModelSort)->Unit(benchmark::kMillisecond);

}  // namespace
