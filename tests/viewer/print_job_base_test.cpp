// The steps of a print start: prepare, then run, each a step a job replaces.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "viewer/print/print_job.h"

namespace {

using vuelix::Print_Info;
using vuelix::Print_Result;

// Records the steps; its preparation skips the printer so no device is needed.
struct Recording_Job : vuelix::CPrintJobBase {
  bool OnPreparePrinting(Print_Info& info, bool skip, bool flag) override {
    steps.push_back(std::string("prepare ") + (skip ? "skip" : "-") + (flag ? " flag" : " -") +
                    (info.direct ? " direct" : "") + (info.preview ? " preview" : ""));
    if (!go_on) prepare_result_ = Print_Result::no_printer;
    return go_on;
  }
  Print_Result RunJob(Print_Info&) override {
    steps.push_back("run");
    return Print_Result::printed;
  }
  bool go_on = true;
  std::vector<std::string> steps;
};

TEST(PrintJobBase, StartsPrepareThenRunAndStopWhenThePreparationSaysSo) {
  Recording_Job job;
  EXPECT_EQ(job.StartPrint(), Print_Result::printed);
  EXPECT_EQ(job.StartPreview(), Print_Result::printed);
  EXPECT_EQ(job.steps, (std::vector<std::string>{"prepare - - direct", "run",
                                                 "prepare skip flag preview", "run"}));
  job.steps.clear();
  job.go_on = false;
  EXPECT_EQ(job.StartPrint(), Print_Result::no_printer);
  EXPECT_EQ(job.steps, (std::vector<std::string>{"prepare - - direct"}));
}

}  // namespace
