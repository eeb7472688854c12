// The verb table: one compile function per verb code of
// core/statement_verbs.h (whose keywords the listing and the error records
// show). A verb whose compile function is not part of this build reports
// kMsgNotCompilable: a statement is never compiled into nothing unless its
// verb means nothing.
#include <array>

#include "compiler/statements/arithmetic_statements.h"
#include "compiler/statements/cnv_statements.h"
#include "compiler/statements/control_statements.h"
#include "compiler/statements/date_statements.h"
#include "compiler/statements/field_statements.h"
#include "compiler/statements/file_statements.h"
#include "compiler/statements/image_statements.h"
#include "compiler/statements/statement_compiler.h"
#include "compiler/statements/test_statements.h"
#include "core/statement_verbs.h"

namespace vorn {

namespace {

// CNV FLT, CNV ZONE, NO TRACE, RECEIVE, SELECT, TRACE, FREE ALL and DEBUG
// compile into nothing.
bool cmpl_nothing(sc&) { return true; }

// Also the marker by which verb_built recognises a verb without a compile function, so a second
// function of this kind would make such verbs count as built.
bool cmpl_not_built(sc& ctx) {
  sc_error(ctx, kMsgNotCompilable);
  return false;
}

// Evaluated at compile time: an index beyond kVerbCount stops the build instead of writing outside
// the table.
constexpr std::array<VerbCompiler, kVerbCount> make_table() {
  std::array<VerbCompiler, kVerbCount> t{};
  // Fills every slot first, so a code not assigned below reports an error and no entry is left
  // null.
  for (VerbCompiler& f : t) f = cmpl_not_built;
  t[kVerbComment] = cmpl_comment;
  t[kVerbComment2] = cmpl_comment;
  // These count as built, since their function is not cmpl_not_built. Code 86 is also the verb of
  // stamp lines.
  for (uint16_t code : {17, 19, 47, 61, 68, 79, 85, 86}) t[code] = cmpl_nothing;
  // Control statements.
  for (uint16_t code : {kVerbAction, kVerbInput, kVerbMenu, kVerbOutput, kVerbQuery, kVerbSubr, kVerbUpdate, kVerbJob,
                        kVerbInquiry, kVerbStatus, kVerbDisp})
    t[code] = cmpl_proc;
  t[kVerbBegLoop] = cmpl_beg_loop;
  t[kVerbCall] = cmpl_call;
  t[kVerbCopy] = cmpl_copy;
  t[kVerbEnd] = cmpl_end;
  t[kVerbEndLoop] = cmpl_end_loop;
  t[kVerbEndProc] = cmpl_end_proc;
  t[kVerbExit] = cmpl_exit;
  t[kVerbGosub] = cmpl_gosub;
  t[kVerbGoto] = cmpl_goto;
  t[kVerbLabel] = cmpl_label;
  t[kVerbLogout] = cmpl_logout;
  t[kVerbOverflow] = cmpl_overflow;
  t[kVerbPass] = cmpl_pass;
  t[kVerbPrint] = cmpl_print;
  t[kVerbReturn] = cmpl_return;
  t[kVerbRun] = cmpl_run;
  t[kVerbTimeout] = cmpl_timeout;
  t[kVerbTrap] = cmpl_trap;
  // IF, AND and OR share one function, which reads the verb from the statement again to choose the
  // jump and the default message.
  t[kVerbAnd] = sc_tst_opnds;
  t[kVerbAppend] = cmpl_append;
  t[kVerbCalc] = cmpl_calc;
  t[kVerbCnvBin] = cmpl_cnv_bin;
  t[kVerbCnvText] = cmpl_cnv_text;
  t[kVerbCompute] = cmpl_compute;
  t[kVerbDateAdd] = cmpl_date_add;
  t[kVerbDateBtw] = cmpl_date_btw;
  t[kVerbIf] = sc_tst_opnds;
  t[kVerbOr] = sc_tst_opnds;
  // Shared with STORE below. A compile function receives only the context, so a shared one can
  // tell its verbs apart only through that.
  t[kVerbRestore] = cmpl_store;
  t[kVerbSet] = cmpl_set;
  t[kVerbSetDate] = cmpl_set_date;
  t[kVerbSetDay] = cmpl_set_day;
  t[kVerbSetMonth] = cmpl_set_mnth;
  t[kVerbSetTemp] = cmpl_set_temp;
  t[kVerbSetTot] = cmpl_set_tot;
  t[kVerbStore] = cmpl_store;
  t[kVerbTotal] = cmpl_total;
  // File statements.
  t[kVerbBegAt] = cmpl_beg_at;
  t[kVerbBegRead] = cmpl_beg_read;
  t[kVerbClose] = cmpl_close;
  t[kVerbCreate] = cmpl_create;
  t[kVerbDelete] = cmpl_delete;
  t[kVerbEndAt] = cmpl_end_at;
  t[kVerbEndRead] = cmpl_end_read;
  t[kVerbIfExist] = cmpl_if_exist;
  t[kVerbOpen] = cmpl_open;
  t[kVerbRead] = cmpl_read;
  t[kVerbReadNext] = cmpl_readnext;
  t[kVerbRewrite] = cmpl_rewrite;
  t[kVerbScan] = cmpl_scan;
  t[kVerbScratch] = cmpl_scratch;
  t[kVerbWrite] = cmpl_write;
  // Image statements.
  t[kVerbAtField] = cmpl_position;
  t[kVerbPosition] = cmpl_position;
  for (uint16_t code : {kVerbBlank, kVerbBlink, kVerbBright, kVerbDim, kVerbDisplay, kVerbInverse, kVerbNoInput,
                        kVerbNoUline, kVerbNormal, kVerbOkInput, kVerbUline})
    t[code] = sc_attr_verbs;
  t[kVerbDefine] = cmpl_define;
  t[kVerbUndefine] = cmpl_define;
  // Four verbs, one function, as with the attribute verbs above.
  for (uint16_t code : {kVerbCancel, kVerbError, kVerbMessage, kVerbWarning}) t[code] = cmpl_message;
  return t;
}

// A compile-time constant, so it is complete before any start-up code runs and needs no
// initialising call.
constexpr std::array<VerbCompiler, kVerbCount> kVerbCompilers = make_table();

}  // namespace

// Goes through verb_compiler, so a code outside the table answers false as well.
bool verb_built(uint16_t code) { return verb_compiler(code) != cmpl_not_built; }

// The code is unsigned, so the upper bound is the only check needed: kVerbCount - 1 is the last
// code looked up, and kVerbCount itself gets cmpl_not_built. Callers never receive a null
// function.
VerbCompiler verb_compiler(uint16_t code) { return code < kVerbCount ? kVerbCompilers[code] : cmpl_not_built; }

}  // namespace vorn
