/*
 * Builds a random IR program from a seed, along with the use-list order that a parser should
 * produce for it. The constructor runs passes whose order matters: makeOp creates the tree and its
 * values, assignOperands picks operands once all definitions exist, emitOp writes the text and
 * records uses, and emitUseLists derives the expected orders and any directives. The passes share
 * the values table, which the tree refers to by index, and a single random engine, so adding or
 * moving a draw changes the programs that follow from a seed.
 */
#ifndef QUOR_TESTS_PARSER_RANDOMPROGRAM_H
#define QUOR_TESTS_PARSER_RANDOMPROGRAM_H

#include <algorithm>
#include <memory>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace quor::test {

/// A random, valid text of the IR format, with the use lists it demands.
/// Operations carry `id = N : i32` so that parsed operations can be matched
/// to generated ones. Uses refer to values anywhere in the enclosing regions
/// (before or after their definition) up to the nearest isolated operation,
/// results form groups, blocks take arguments and successors, and some
/// values get a `uselists` directive.
class RandomProgram {
public:
  /// A use: the id of the using operation and the operand number.
  using Use = std::pair<int, unsigned>;

  explicit RandomProgram(unsigned seed) : rng(seed) {
    // With no parent, the root gets no results or successors and exactly one region. The empty
    // list of visible values in the next step leaves it without operands too.
    std::unique_ptr<Op> root = makeOp(nullptr, 0);
    assignOperands(*root, {});
    emitOp(*root, 0);
    emitUseLists();
  }

  const std::string &getText() const { return text; }
  /// For every value with uses, its uses from the front of its use list.
  const std::vector<std::vector<Use>> &getExpectedUseLists() const { return expected; }
  /// Whether some directive asks for other than the default order.
  bool hasNonDefaultOrder() const { return nonDefaultOrder; }

private:
  struct Op;
  struct Value {
    std::string name;
    std::string type;
    // True only for a result that is alone in its group, the one case where emitOp may append
    // `#0`. Members of larger groups already carry their number in the name.
    bool singleResult = false;
    /// The uses in text order.
    std::vector<Use> uses;
  };
  struct Block {
    std::string label;
    /// Argument values with their location text.
    std::vector<std::pair<unsigned, std::string>> args;
    std::vector<std::unique_ptr<Op>> ops;
  };
  struct Region {
    std::vector<Block> blocks;
  };
  struct ResultGroup {
    std::string name;
    // Indices into the values table, which stay valid while that vector grows; pointers would not.
    std::vector<unsigned> values;
  };
  struct Op {
    int id;
    std::string name;
    bool isolated = false;
    std::vector<ResultGroup> results;
    std::vector<unsigned> operands;
    std::vector<std::string> successors;
    std::vector<Region> regions;
    std::string attrs;
    std::string loc;
  };

  // Both ends are included, and lo must not exceed hi. The standard does not fix how the
  // distribution maps engine output, so a seed may give another program with another standard
  // library.
  int pick(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); }
  bool chance(int percent) { return pick(1, 100) <= percent; }

  unsigned newValue(std::string name, bool singleResult) {
    static const char *const types[] = {"i32",   "i64",       "f32",
                                        "index", "tuple<i1>", "!vendor<\"t\">"};
    values.push_back({std::move(name), types[pick(0, 5)], singleResult, {}});
    return static_cast<unsigned>(values.size() - 1);
  }

  // Two of the four draws give no location. The text brings its own leading space, so callers can
  // append it as it is.
  std::string location() {
    switch (pick(0, 3)) {
    case 0:
      return " loc(\"gen.quor\":" + std::to_string(pick(1, 99)) + ":" + std::to_string(pick(1, 9)) +
             ")";
    case 1:
      return " loc(\"site\")";
    default:
      return "";
    }
  }

  std::unique_ptr<Op> makeOp(Region *parent, int depth) {
    auto op = std::make_unique<Op>();
    op->id = nextOpId++;
    // The root has depth 0 and is never isolated.
    op->isolated = depth > 0 && chance(10);
    op->name = op->isolated ? "builtin.module" : "gen.op" + std::to_string(pick(0, 3));
    if (!op->isolated && parent) {
      int groups = pick(0, 2);
      for (int g = 0; g < groups; ++g) {
        // A lone result is named like `%r5`. A group of three shares that name and its members
        // become `%r5#0`, `%r5#1` and `%r5#2`.
        ResultGroup group{"%r" + std::to_string(nextName++), {}};
        int count = chance(30) ? pick(2, 3) : 1;
        for (int i = 0; i < count; ++i)
          group.values.push_back(
              newValue(count == 1 ? group.name : group.name + "#" + std::to_string(i), count == 1));
        op->results.push_back(std::move(group));
      }
    }
    static const char *const attrPool[] = {"", "a = 1 : i8", "b = [true, 2.5], c = \"s\"",
                                           "d = loc(callsite(\"f\" at unknown))",
                                           "e = type((i32) -> tuple<>)"};
    op->attrs = attrPool[pick(0, 4)];
    op->loc = location();
    // Candidates are the labeled blocks of the parent region, including later ones and the
    // operation's own. This relies on fillRegion having set the labels before it creates
    // operations.
    if (parent && !op->isolated && chance(25))
      for (Block &block : parent->blocks)
        if (!block.label.empty() && chance(50))
          op->successors.push_back(block.label);
    // The root and isolated operations have exactly one region. Others may have one or two while
    // their depth is below 4. From there on only isolated operations, one in ten, open a region,
    // so nesting dies out by chance and not at a hard limit.
    int numRegions = op->isolated || !parent ? 1 : (depth < 4 && chance(35) ? pick(1, 2) : 0);
    op->regions.resize(numRegions);
    for (Region &region : op->regions)
      fillRegion(region, depth + 1);
    return op;
  }

  void fillRegion(Region &region, int depth) {
    // Zero is a wanted case and gives a region without blocks.
    int numBlocks = pick(0, 3);
    region.blocks.resize(numBlocks);
    // Labels first, so that successors may name later blocks.
    for (int b = 0; b < numBlocks; ++b) {
      Block &block = region.blocks[b];
      // Only the first block may go without a label, which happens 60% of the time. Skipping the
      // rest also leaves it without arguments, since these are written after a label.
      if (b == 0 && !chance(40))
        continue;
      block.label = "^b" + std::to_string(nextName++);
      if (chance(50)) {
        int numArgs = pick(1, 2);
        for (int a = 0; a < numArgs; ++a)
          block.args.push_back({newValue("%a" + std::to_string(nextName++), false), location()});
      }
    }
    // An unlabeled entry block is written by its operations, so it needs one.
    for (Block &block : region.blocks) {
      int numOps = pick(block.label.empty() ? 1 : 0, 3);
      for (int i = 0; i < numOps; ++i)
        block.ops.push_back(makeOp(&region, depth));
    }
  }

  // Looks at the region's own blocks and does not descend, because values defined in a nested
  // region are not visible outside it. Appends to `out`, keeping what is there.
  static void collectDefinitions(const Region &region, std::vector<unsigned> &out) {
    for (const Block &block : region.blocks) {
      for (const auto &arg : block.args)
        out.push_back(arg.first);
      for (const std::unique_ptr<Op> &op : block.ops)
        for (const ResultGroup &group : op->results)
          out.insert(out.end(), group.values.begin(), group.values.end());
    }
  }

  /// `visible` holds the values defined in the regions that enclose `op`,
  /// up to the nearest isolated operation.
  void assignOperands(Op &op, const std::vector<unsigned> &visible) {
    // The guard also keeps the index range below valid, as an empty list would ask pick for a
    // number between 0 and -1.
    if (!visible.empty()) {
      int numOperands = pick(0, 3);
      for (int i = 0; i < numOperands; ++i)
        op.operands.push_back(visible[pick(0, static_cast<int>(visible.size()) - 1)]);
    }
    for (Region &region : op.regions) {
      // Each region works on its own copy, so sibling regions cannot see each other's values. An
      // isolated operation starts its body from nothing, though its own operands still come from
      // outside.
      std::vector<unsigned> inner = op.isolated ? std::vector<unsigned>() : visible;
      // Collecting the whole region before recursing is what allows uses ahead of the definition,
      // and operations that use their own results.
      collectDefinitions(region, inner);
      for (Block &block : region.blocks)
        for (std::unique_ptr<Op> &nested : block.ops)
          assignOperands(*nested, inner);
    }
  }

  // Also fills the use lists, so it must run once per program and before emitUseLists.
  void emitOp(Op &op, int indent) {
    std::string pad(indent * 2, ' ');
    text += pad;
    for (size_t g = 0; g < op.results.size(); ++g) {
      const ResultGroup &group = op.results[g];
      text += (g ? ", " : "") + group.name;
      if (group.values.size() > 1)
        text += ":" + std::to_string(group.values.size());
    }
    if (!op.results.empty())
      text += " = ";
    text += "\"" + op.name + "\"(";
    for (size_t i = 0; i < op.operands.size(); ++i) {
      Value &value = values[op.operands[i]];
      // A single result may be named with or without `#0`.
      text += (i ? ", " : "") + value.name + (value.singleResult && chance(30) ? "#0" : "");
      // Recorded as the operand is written and before nested regions are emitted, which keeps the
      // uses in text order across nesting levels.
      value.uses.push_back({op.id, static_cast<unsigned>(i)});
    }
    text += ")";
    if (!op.successors.empty()) {
      text += " [";
      for (size_t i = 0; i < op.successors.size(); ++i)
        text += (i ? ", " : "") + op.successors[i];
      text += "]";
    }
    if (!op.regions.empty()) {
      text += " (";
      for (size_t r = 0; r < op.regions.size(); ++r) {
        text += r ? ", {\n" : "{\n";
        for (Block &block : op.regions[r].blocks) {
          if (!block.label.empty()) {
            // An unlabeled entry block writes no header; its operations simply follow the opening
            // brace.
            text += pad + block.label;
            if (!block.args.empty()) {
              text += "(";
              for (size_t a = 0; a < block.args.size(); ++a) {
                const Value &value = values[block.args[a].first];
                text += (a ? ", " : "") + value.name + " : " + value.type + block.args[a].second;
              }
              text += ")";
            }
            text += ":\n";
          }
          for (std::unique_ptr<Op> &nested : block.ops)
            emitOp(*nested, indent + 1);
        }
        text += pad + "}";
      }
      text += ")";
    }
    text += " {id = " + std::to_string(op.id) + " : i32" +
            (op.attrs.empty() ? "" : ", " + op.attrs) + "} : (";
    for (size_t i = 0; i < op.operands.size(); ++i)
      text += (i ? ", " : "") + values[op.operands[i]].type;
    text += ") -> (";
    bool first = true;
    for (const ResultGroup &group : op.results)
      for (unsigned value : group.values) {
        text += (first ? "" : ", ") + values[value].type;
        first = false;
      }
    text += ")" + op.loc + "\n";
  }

  void emitUseLists() {
    std::string directives;
    for (const Value &value : values) {
      if (value.uses.empty())
        continue;
      // Without a directive the last use in the text stands first: uses A, B, C are expected as C,
      // B, A.
      std::vector<Use> reversed(value.uses.rbegin(), value.uses.rend());
      if (value.uses.size() < 2 || !chance(30)) {
        expected.push_back(std::move(reversed));
        continue;
      }
      std::vector<unsigned> permutation(value.uses.size());
      for (unsigned i = 0; i < permutation.size(); ++i)
        permutation[i] = i;
      std::shuffle(permutation.begin(), permutation.end(), rng);
      std::vector<Use> order;
      // For a member of a group the name includes its number, as in `%r5#1`, so the directive
      // addresses that one result.
      directives += "  " + value.name + " = [";
      for (unsigned i = 0; i < permutation.size(); ++i) {
        directives += (i ? ", " : "") + std::to_string(permutation[i]);
        // Entry i of the directive is the text-order index of the use that should stand at
        // position i. With uses A, B, C, the directive `[1, 0, 2]` asks for B, A, C.
        order.push_back(value.uses[permutation[i]]);
      }
      directives += "]\n";
      // A shuffle may land on the reversal itself, such as `[2, 1, 0]`, which is the default order
      // spelled out. Such a directive does not count.
      nonDefaultOrder |= order != reversed;
      expected.push_back(std::move(order));
    }
    if (!directives.empty())
      text += "uselists {\n" + directives + "}\n";
  }

  std::mt19937 rng;
  // Taken before the nested operations are created, so ids rise in text order and the root is 0.
  int nextOpId = 0;
  // One counter serves result groups, block arguments and labels, so no two of them share a number
  // anywhere in the program.
  int nextName = 0;
  std::vector<Value> values;
  std::string text;
  // Follows the creation order of the values and leaves out those without uses, so a position here
  // is not an index into the values table.
  std::vector<std::vector<Use>> expected;
  bool nonDefaultOrder = false;
};

} // namespace quor::test

#endif
