// The statements of the script dialect ("Delphi"): expression statements,
// if, for and the loops, each compiled with its jumps.
#include "script/delphi_compiler.h"

#include <algorithm>
#include <cstring>

#include "runtime/classes/exceptions.h"
#include "runtime/classes/streams.h"
#include "runtime/classes/translation.h"
#include "runtime/model/zefa_class.h"
#include "script/code_manager.h"
#include "script/compile_errors.h"
#include "script/cpu_module.h"
#include "script/listing.h"
#include "script/parser.h"
#include "script/runner.h"

namespace zefa {

namespace {

// Counts the five integer kinds from tkSht to tkInt, the ones ClassOf maps to ocInt. A null type
// or a class type gives false, whatever its TypeKind.
bool IsIntegerKind(const TBaseType* T) {
  return T && T->StructKind != skClass && T->TypeKind >= tkSht && T->TypeKind <= tkInt;
}

}  // namespace

// ---- Statements ----

void TZefaDelphiCompiler::Statements(const std::vector<std::string>& Terminators) {
  while (ParseStatement(Terminators)) {
  }
}

// Reads one token ahead and pushes it back, so each statement method starts by reading its own
// keyword again, and false leaves the closing word for the caller to take. Terminators must be
// given in upper case, as they are compared with UpperText.
bool TZefaDelphiCompiler::ParseStatement(const std::vector<std::string>& Terminators) {
  parser_->NextToken();
  parser_->PushBack = true;
  // Every call has its line in the listing, also the one that meets the
  // closing word of its block.
  if (Listing) Listing->Line(parser_->TokenLine);
  if (parser_->TokenKind == ttIdentifier) {
    const std::string& w = parser_->UpperText;
    if (std::find(Terminators.begin(), Terminators.end(), w) != Terminators.end()) return false;
    if (w == "IF") {
      IfStatement();
      return true;
    }
    if (w == "FOR") {
      ForStatement();
      return true;
    }
    if (w == "LOOP") {
      LoopStatement();
      return true;
    }
    // Reserved words with no statement of their own.
    if (w == "WHILE" || w == "UNTIL" || w == "REPEAT" || w == "CASE" || w == "WITH")
      RaiseCompileError(4, parser_->TokenText);
  }
  // End of text comes here too, and Parse raises error 1 for it, so an unclosed block cannot keep
  // Statements looping.
  ExpressionStatement();
  return true;
}

// Callers clear expr_ only afterwards, because the listing still reads its items here.
void TZefaDelphiCompiler::GenerateExpression() {
  const int32_t from = code_->Length();
  expr_->Generate(function_->Temps, function_->FrameBase, function_->TempMap);
  if (Listing) Listing->Instructions(*module_, from, code_->Length());
  if (Listing) Listing->CodeList(*expr_);
}

void TZefaDelphiCompiler::ExpressionStatement() {
  // No value is needed, so in "X.P := 1;" Member picks the property's write accessor; with true it
  // would pick the read accessor.
  expr_->Parse({";"}, false);
  parser_->ExpectSymbol(";");
  GenerateExpression();
  expr_->Clear();
}

// "IF a THEN s ELSEIF b THEN t ELSE u END IF;" becomes: a, test to false; s, jump to end; false:
// b, test to a new false; t, jump to end; false: u; end. One falseLabel serves each condition in
// turn, so it must be placed before condition() renews it.
void TZefaDelphiCompiler::IfStatement() {
  Nest();
  parser_->NextToken();  // IF
  TCodeLabel falseLabel, endLabel;
  bool endMade = false, elseSeen = false, conditionOpen = true;
  auto condition = [&] {
    expr_->Parse({"THEN"}, true);
    const TCodeListItem* r = expr_->Result();
    // The type alone is not enough: an assignment to a boolean variable has a boolean type too,
    // but AddItem puts nothing on the calc stack for it.
    if (!r || !r->ConvType || r->ConvType->TypeKind != tkBol || r->ConvType->StructKind != skSimple ||
        !expr_->LeavesValue())
      RaiseCompileError(40);
    GenerateExpression();
    parser_->ExpectName("THEN");
    code_->NewLabel(falseLabel);
    code_->EmitIfTest(falseLabel);
    expr_->Clear();
  };
  condition();
  for (;;) {
    Statements({"ELSEIF", "ELSE", "END"});
    parser_->NextToken();
    const std::string w = parser_->UpperText;
    if (w == "END") break;
    // A plain IF with one branch needs no end label, so it is made at the first ELSEIF or ELSE.
    if (!endMade) {
      code_->NewLabel(endLabel);
      endMade = true;
    }
    if (w == "ELSEIF") {
      if (elseSeen) RaiseCompileError(41);
      // The jump closes the finished branch and must come before falseLabel, or a failed condition
      // would land on the jump and skip the next branch.
      code_->EmitJump(endLabel);
      code_->PlaceLabel(falseLabel);
      condition();
    } else {
      if (elseSeen) RaiseCompileError(42);
      code_->EmitJump(endLabel);
      code_->PlaceLabel(falseLabel);
      elseSeen = true;
      conditionOpen = false;
    }
  }
  parser_->ExpectName("IF");
  parser_->ExpectSymbol(";");
  // Without an ELSE, the last condition's false exit has no place yet; an ELSE has already placed
  // it.
  if (conditionOpen) code_->PlaceLabel(falseLabel);
  if (endMade) code_->PlaceLabel(endLabel);
  Unnest();
}

void TZefaDelphiCompiler::ForStatement() {
  Nest();
  parser_->NextToken();  // FOR
  const std::string name = parser_->ReadIdent();
  TBaseID* id = module_->FindIdentifier(name);
  // A frame variable of an enclosing function is out of reach here too.
  if (id && id->IDKind == idVar && static_cast<TVarID*>(id)->Address.Location == 0 &&
      !function_->Scope->IDs.Find(name))
    id = nullptr;
  if (!id) RaiseCompileError(22, name);
  // The bounds may be of a narrower integer kind since they are converted, but the variable is
  // handed over by address and must be tkInt itself.
  if (id->IDKind != idVar || !id->Type || id->Type->StructKind != skSimple || id->Type->TypeKind != tkInt)
    RaiseCompileError(38);
  const TAddress address = static_cast<TVarID*>(id)->Address;
  parser_->ExpectSymbol(":=");
  auto bound = [&](const std::vector<std::string>& Terminators) {
    expr_->Parse(Terminators, true);
    TCodeListItem* r = expr_->Result();
    if (!r || !expr_->LeavesValue() || !IsIntegerKind(r->ConvType)) RaiseCompileError(39);
    // Set before generating, so that a tkByt bound, for example, is generated as the basic integer
    // type.
    r->ConvType = basics_.ByClass[ocInt];
    GenerateExpression();
    expr_->Clear();
  };
  bound({"TO", "DOWNTO"});
  parser_->NextToken();
  // Parse also stops at a literal after a complete operand, as in "1 2", so the word that ended it
  // still has to be checked.
  if (parser_->TokenKind != ttIdentifier || (parser_->UpperText != "TO" && parser_->UpperText != "DOWNTO"))
    RaiseCompileError(2, "TO or DOWNTO");
  const bool up = parser_->UpperText == "TO";
  TCodeLabel head, exit;
  // Placed between the two bounds: the start value's code stays ahead of the loop, while the
  // limit's code lies after head.
  code_->LabelHere(head);
  code_->NewLabel(exit);
  bound({"DO"});
  parser_->ExpectName("DO");
  // A positive frame offset is a parameter slot that holds an address, so its content is pushed;
  // otherwise the variable's own address is.
  if (address.Location == 0 && address.Offset > 0)
    code_->EmitPushVar(address);
  else
    code_->EmitPushAddr(address);
  if (up)
    code_->EmitBeginForTo(exit);
  else
    code_->EmitBeginForDownTo(exit);
  Statements({"END"});
  parser_->NextToken();
  parser_->ExpectName("FOR");
  parser_->ExpectSymbol(";");
  code_->EmitEndFor(head);
  code_->PlaceLabel(exit);
  Unnest();
}

void TZefaDelphiCompiler::LoopStatement() {
  Nest();
  parser_->NextToken();  // LOOP
  expr_->Parse({"TIMES"}, true);
  TCodeListItem* r = expr_->Result();
  if (!r) RaiseCompileError(27);
  // Tested before the general check so that "LOOP I := 3 TIMES" (operator code 1) gets its own
  // error 28 instead of 27.
  if (r->Kind == ikOperator && r->OpCode >= 1 && r->OpCode <= 5) RaiseCompileError(28);
  if (!expr_->LeavesValue() || !IsIntegerKind(r->ConvType)) RaiseCompileError(27);
  r->ConvType = basics_.ByClass[ocInt];
  // Pushed ahead of head, so the jump back does not repeat it; the count expression comes after
  // head and is evaluated again on every round.
  code_->EmitPushDefault();
  TCodeLabel head, exit;
  code_->LabelHere(head);
  GenerateExpression();
  code_->NewLabel(exit);
  code_->EmitLoopTest(exit);
  expr_->Clear();
  parser_->ExpectName("TIMES");
  Statements({"END"});
  parser_->NextToken();
  parser_->ExpectName("LOOP");
  parser_->ExpectSymbol(";");
  code_->EmitJump(head);
  code_->PlaceLabel(exit);
  Unnest();
}

}  // namespace zefa
