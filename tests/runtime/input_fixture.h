// The Input process's tests on the seeded runtime fixture and the Input
// processes of tests/fixtures/input: ORDER ENTRY over ORDERS (a keyed
// native file whose key ORDER NO, two packed digits, is the sequence
// number of an added order), ORDER MAKER that makes ORDERS with the orders
// 10, 25 and 57, and JOTTING PAD over the memory file JOTTINGS.
//
// InputRuns puts a test's body in place of the run (ip_exec) of the Input
// processes of RTA while it lives: the body gets the process as invocation
// left it (its data areas, its files open, ip_setup done) and leaves as the
// run would. Other Input processes (the error display of 0LA) end at once;
// others() names them ("ERROR MESSAGE" with the file its record names).
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "runtime/frames/child_invocation.h"
#include "runtime/process/current_application.h"
#include "runtime/frames/frame_processor.h"
#include "runtime/frames/image_execution.h"
#include "runtime/files/sequence_numbers.h"
#include "runtime/types/input/input_process.h"
#include "runtime/runtime_fixture.h"

namespace vorn::test {

class InputRuns {
 public:
  using Body = std::function<void(ProcessControl&)>;
  explicit InputRuns(Body body);
  ~InputRuns();
  InputRuns(const InputRuns&) = delete;
  InputRuns& operator=(const InputRuns&) = delete;
  const std::vector<std::string>& others() const { return others_; }

 private:
  static void run(ProcessControl& p);
  Body body_;
  std::vector<std::string> others_;
  ProcessType saved_;
};

// The Input process as the program wires it (its phases, the record I/O
// of its final write, its windows, its holds around a child), put back as
// it was when the guard goes.
class InputWiring {
 public:
  InputWiring();
  ~InputWiring();
  InputWiring(const InputWiring&) = delete;
  InputWiring& operator=(const InputWiring&) = delete;

 private:
  ProcessType routines_;
  void (*release_)(uint32_t) = nullptr;
};

class InputTest : public RuntimeTest {
 protected:
  std::vector<std::string> fixtures() const override { return {"runtime-first", "runtime", "input"}; }
  void SetUp() override;
  void TearDown() override;
  // Makes ORDERS with the orders 10, 25 and 57 (SetUp does).
  void make_orders();
  // Runs the Input process `name` of RTA as a DETACHED process with the
  // body in place of its run; the process's result.
  uint32_t run_input(const std::string& name, InputRuns::Body body);
  // The orders in ORDERS as "number text", in key order, read through a
  // run of ORDER ENTRY.
  std::vector<std::string> orders();
  HeadlessBackend* screen = nullptr;
};

// The user's rights in the running process: a profile whose security map
// has the given bits, under database control byte 2.
void give_rights(ProcessControl& p, std::vector<int32_t> bits);
// The texts queued on the process's current message list, and the text of
// a message, trailing blanks cut.
std::vector<std::string> queued_texts(ProcessControl& p);
std::string message_text(uint32_t number);
std::vector<std::string> message_texts(std::initializer_list<uint32_t> numbers);
// The packed ORDER NO of a record of ORDERS.
int order_no(const uint8_t* record);
void set_order_no(uint8_t* record, int value);

}  // namespace vorn::test
