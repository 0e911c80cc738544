/*
 * Tests the process-wide class registry by name and by alias: creation, repeated and conflicting
 * registrations, removal, and the text that reaches logs. Registrations come from three places:
 * static ones in the included header and here, explicit Register calls, and registrar objects
 * whose destruction takes their entry out again. Since the tests share one registry per base
 * class, each one that runs in the main process uses names of its own and leaves none of them
 * behind. Conflicts and failed lookups end the process, so they are exercised in death tests,
 * whose changes stay in the child process.
 */
#include "util/registration/registerer.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "testing/log_capture.h"
#include "util/registration/registerer_test_classes.h"

namespace registerer_test {

// A registry whose creators take one call argument.
class Shape {
 public:
  explicit Shape(int size) : size(size) {}
  virtual ~Shape() {}
  int size;
};
class Square : public Shape {
 public:
  // Squares the argument, so the resulting size shows that the call argument reached the
  // constructor: 7 gives 49.
  explicit Square(const int& side) : Shape(side * side) {}
};

// A registry whose creators take five call arguments.
class Sum {
 public:
  virtual ~Sum() {}
  int total = 0;
};
class FiveSum : public Sum {
 public:
  // Every argument contributes to the total, the string by its length, so a dropped one would
  // change the result.
  FiveSum(int a, int b, int c, int d, const std::string& e) { total = a + b + c + d + e.size(); }
};

}  // namespace registerer_test

// An explicit specialization must be declared before anything instantiates the template for the
// same type, so both of these stand above the registrations. They sit outside registerer_test
// because a specialization belongs to the namespace of its primary template.
template <>
struct RegistererCreator<registerer_test::Shape> {
  typedef ResultCallback1<registerer_test::Shape*, const int&> type;
};
template <>
struct RegistererCreator<registerer_test::Sum> {
  typedef ResultCallback5<registerer_test::Sum*, int, int, int, int, const std::string&> type;
};

namespace registerer_test {

// The listed types repeat the argument types of the callback chosen above for the base class;
// change the two together.
REGISTER_CLASS_WITH_ARGS(Shape, Square, "Square", const int&);
REGISTER_CLASS_WITH_ARGS(Sum, FiveSum, "FiveSum", int, int, int, int, const std::string&);

class Cat : public Animal {
 public:
  std::string Sound() const override { return "meow"; }
};
Animal* NewCat() { return new Cat; }

// A creator that tells which registration it came from and counts its destructions.
class TaggedCreator : public ResultCallback<Animal*> {
 public:
  explicit TaggedCreator(std::string tag) : tag_(std::move(tag)) {}
  // Run never deletes the object, so the count rises only when an owner drops the creator.
  ~TaggedCreator() override { ++destroyed; }
  bool IsRepeatable() const override { return true; }
  Animal* Run() override {
    Animal* cat = new Cat;
    cat->made_in = tag_;
    return cat;
  }
  // Shared by all instances and never reset on its own; a test that reads it sets it to zero
  // first.
  static int destroyed;

 private:
  std::string tag_;
};
int TaggedCreator::destroyed = 0;

// `text` as a regular expression matching itself.
std::string Literal(const std::string& text) {
  std::string re;
  for (char c : text) {
    if (std::string("\\^$.|?*+()[]{}").find(c) != std::string::npos) re += '\\';
    re += c;
  }
  return re;
}

typedef Registerer<Animal> Animals;

TEST(RegistererTest, HeaderRegistrationInTwoUnitsKeepsTheFirstCreator) {
  // Each unit that includes the header runs its own copy of the static initializers, hence two
  // entries. This is an ASSERT because the following lines index both.
  ASSERT_EQ(RegistrationOrder().size(), 2u);
  EXPECT_NE(RegistrationOrder()[0], RegistrationOrder()[1]);
  // The language leaves the initialization order between units open, so the second unit may be in
  // either position.
  EXPECT_TRUE(RegistrationOrder()[0] == SecondUnitName() ||
              RegistrationOrder()[1] == SecondUnitName());
  std::unique_ptr<Animal> dog(Animals::CreateByName("Dog"));
  EXPECT_EQ(dog->Sound(), "woof");
  // Within a unit the order is noted just before Dog is registered, so the first entry names the
  // unit whose creator must have been kept.
  EXPECT_EQ(dog->made_in, RegistrationOrder()[0]);
  std::unique_ptr<Animal> hound(Animals::CreateByAlias("Hound"));
  EXPECT_EQ(hound->Sound(), "woof");
  EXPECT_EQ(Animals::ResolveAlias("Hound"), "Dog");
}

TEST(RegistererTest, RepeatFromTheSameFileDeletesTheNewCreatorAtOnce) {
  TaggedCreator::destroyed = 0;
  Animals::Register("Parrot", "parrot.h", new TaggedCreator("first"));
  Animals::Register("Parrot", "parrot.h", new TaggedCreator("second"));
  // The count of one is the rejected "second" creator; "first" stays in the map and makes the
  // parrot below.
  EXPECT_EQ(TaggedCreator::destroyed, 1);
  std::unique_ptr<Animal> parrot(Animals::CreateByName("Parrot"));
  EXPECT_EQ(parrot->made_in, "first");
  Animals::Register("Parrot", "parrot.h", nullptr);  // a null repeat is accepted too
  EXPECT_EQ(TaggedCreator::destroyed, 1);
  // The registry is process-wide: take "Parrot" out again (a registrar's destruction removes the
  // name with the creator the map holds), so that a repeated run starts from an empty name.
  { Animals::ClassRegistrar remover("Parrot", "parrot.h", &NewCat); }
  EXPECT_FALSE(Animals::HasName("Parrot"));
  // The entry removed held the "first" creator, which raises the count from 1 to 2. The
  // registrar's own NewCat callback is not a TaggedCreator and is not counted.
  EXPECT_EQ(TaggedCreator::destroyed, 2);
}

TEST(RegistererTest, CreatorsWithCallArguments) {
  std::unique_ptr<Shape> square(Registerer<Shape>::CreateByName("Square", 7));
  EXPECT_EQ(square->size, 49);
  // The sum is 1 + 2 + 3 + 4 = 10, plus 5 for the length of "abcde".
  std::unique_ptr<Sum> sum(Registerer<Sum>::CreateByName("FiveSum", 1, 2, 3, 4, "abcde"));
  EXPECT_EQ(sum->total, 15);
}

TEST(RegistererTest, RegistrarsUnregisterOnceAtDestruction) {
  {
    Animals::ClassRegistrar first("Ferret", "ferret.h", &NewCat);
    Animals::ClassRegistrar second("Ferret", "ferret.h", &NewCat);
    Animals::AliasRegistrar alias("Ferret", "ferret.h", "Weasel");
    Animals::AliasRegistrar alias_again("Ferret", "ferret.h", "Weasel");
    EXPECT_TRUE(Animals::HasName("Ferret"));
    EXPECT_TRUE(Animals::HasAlias("Weasel"));
    std::unique_ptr<Animal> ferret(Animals::CreateByAlias("Weasel"));
    EXPECT_EQ(ferret->Sound(), "meow");
  }
  // The second registrar went first and removed both entries; the first then found nothing.
  EXPECT_FALSE(Animals::HasName("Ferret"));
  EXPECT_FALSE(Animals::HasAlias("Weasel"));
  // The name is free again, even from another file.
  Animals::ClassRegistrar again("Ferret", "elsewhere.h", &NewCat);
  EXPECT_TRUE(Animals::HasName("Ferret"));
}

TEST(RegistererTest, EmptyAliasRegistersNothing) {
  {
    // Both construction and destruction must leave the registry alone, so the empty alias is
    // looked up inside the scope and after it.
    Animals::AliasRegistrar empty("Dog", "empty.h", "");
    EXPECT_FALSE(Animals::HasAlias(""));
  }
  EXPECT_FALSE(Animals::HasAlias(""));
  EXPECT_TRUE(Animals::HasAlias("Hound"));
}

TEST(RegistererTest, AliasOfAnUnregisteredClass) {
  // Resolving an alias only maps it to a class name; whether that class exists matters first at
  // creation.
  Animals::AliasRegistrar alias("Ghost", "ghost.h", "Spirit");
  EXPECT_TRUE(Animals::HasAlias("Spirit"));
  EXPECT_EQ(Animals::ResolveAlias("Spirit"), "Ghost");
  EXPECT_FALSE(Animals::HasName("Ghost"));
  // The class may register after its alias.
  Animals::ClassRegistrar ghost("Ghost", "ghost.h", &NewCat);
  std::unique_ptr<Animal> made(Animals::CreateByAlias("Spirit"));
  EXPECT_EQ(made->Sound(), "meow");
}

TEST(RegistererTest, AliasesDoNotFallBackToClassNames) {
  EXPECT_TRUE(Animals::HasName("Dog"));
  EXPECT_FALSE(Animals::HasAlias("Dog"));
}

TEST(RegistererTest, ManyRegistrationsStayCreatable) {
  // Owns the registrars through pointers, so growth of the vector moves the pointers and does not
  // destroy a registrar, which would unregister its name.
  std::vector<std::unique_ptr<Animals::ClassRegistrar>> registrars;
  for (int i = 0; i < 60; ++i) {
    registrars.emplace_back(
        new Animals::ClassRegistrar("Cat" + std::to_string(i), "cats.h", &NewCat));
    // Creates every name registered so far after each step, 1830 objects in all, so an entry lost
    // while the registry grows is reported with the step that lost it.
    for (int k = 0; k <= i; ++k) {
      std::unique_ptr<Animal> cat(Animals::CreateByName("Cat" + std::to_string(k)));
      ASSERT_EQ(cat->Sound(), "meow") << k << " of " << i;
    }
  }
  registrars.clear();
  for (int i = 0; i < 60; ++i) EXPECT_FALSE(Animals::HasName("Cat" + std::to_string(i)));
  EXPECT_TRUE(Animals::HasName("Dog"));
}

// Names read from data files or settings: testing them never fails fatally and logs nothing.
TEST(RegistererTest, UnknownNamesFromOutsideAreRefusedQuietly) {
  // The explicit length keeps the trailing NUL in the second name; a lookup that stopped there
  // would wrongly find "Dog".
  const std::string names[] = {
      "",      std::string("Dog\0", 4), "dog", "Dog ", std::string(10000, 'D'), "\xff\xfe\x80",
      "Hound",  // an alias, not a class name
  };
  hmm_testing::ScopedLogCapture log;
  for (const std::string& name : names) {
    EXPECT_FALSE(Animals::HasName(name)) << name.size();
    if (name != "Hound") {
      EXPECT_FALSE(Animals::HasAlias(name)) << name.size();
    }
  }
  EXPECT_TRUE(log.entries().empty()) << log.text();
}

// Names from data or settings reach log lines escaped and cut: no control byte, no unbounded text.
TEST(RegistererTest, ClassNamesForLogs) {
  // An escape such as \x00 followed by a plain b would read as one longer hex number, hence \x62.
  // The E after \n stays plain because \n is not a hex escape.
  const struct {
    std::string name;
    std::string logged;
  } cases[] = {
      {"i18n_input.engine.hmm.BigramModelReader", "i18n_input.engine.hmm.BigramModelReader"},
      {"", ""},
      {"Evil\nE 12-31 00:00 forged line", "Evil\\nE 12-31 00:00 forged line"},
      {"\x1b[2J\x7f", "\\x1b[2J\\x7f"},
      {std::string("a\0b", 3), "a\\x00\\x62"},  // a hex digit after a hex escape is escaped too
      {"q\"\\", "q\\\"\\\\"},
      {"\xe4\xb8\xad", "\\xe4\\xb8\\xad"},
      {std::string(128, 'D'), std::string(128, 'D')},
      {std::string(129, 'D'), std::string(128, 'D') + "... (129 bytes)"},
      {std::string(10000, '\n'),
       [] {
         std::string s;
         // The limit of 128 counts input bytes, not escaped output: 128 newlines become 256
         // characters, and the suffix gives the full input size.
         for (int i = 0; i < 128; ++i) s += "\\n";
         return s + "... (10000 bytes)";
       }()},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ClassNameForLog(c.name), c.logged) << c.logged;
  }
}

TEST(RegistererTest, HasAliasOnARegistryWithoutMaps) {
  // Being local to this test, the class has no registrations at all.
  class Lonely {
   public:
    virtual ~Lonely() {}
  };
  EXPECT_FALSE(Registerer<Lonely>::HasAlias("anything"));
  // Repeated so that a first lookup which altered the registry's state would show up in the
  // second.
  EXPECT_FALSE(Registerer<Lonely>::HasAlias("anything"));
  EXPECT_FALSE(Registerer<Lonely>::HasName("anything"));
}

TEST(RegistererDeathTest, FatalTexts) {
  const std::string kUnknownObject =
      "Check failed: item != objects_->end() : Object \"Unicorn\" hasn't been defined; maybe you "
      "forgot to link the library containing this class, or BUILD rule of the library is missing "
      "\"alwayslink = 1\"? This could also occur as the result of the job being killed by "
      "(especially if the error was sporadic).";
  const std::string kUnknownAlias =
      "Check failed: item != aliases_->end() : Alias Pegasus hasn't been defined; maybe you forgot "
      "to link the library containing this class, or BUILD rule of the library is missing "
      "\"alwayslink = 1\"?";
  struct Case {
    const char* what;
    // A plain function pointer is enough because the lambdas capture nothing.
    void (*run)();
    std::string text;
  } cases[] = {
      {"class from two files",
       [] {
         Animals::Register("Lynx", "a/lynx.h", NewRepeatableCallback(&NewCat));
         Animals::Register("Lynx", "b/lynx.h", NewRepeatableCallback(&NewCat));
       },
       "Check failed: p.first->second.second == filename : Object Lynx is defined in different "
       "files. Please fix the name conflict."},
      {"unknown class", [] { Animals::CreateByName("Unicorn"); }, kUnknownObject},
      {"unknown alias", [] { Animals::ResolveAlias("Pegasus"); }, kUnknownAlias},
      {"create by unknown alias", [] { Animals::CreateByAlias("Pegasus"); }, kUnknownAlias},
      {"alias of an unregistered class",
       [] {
         // Deliberately not deleted: a registrar destroyed here would remove the alias before the
         // next line uses it. The object lives only in the death test's child process.
         new Animals::AliasRegistrar("Unicorn", "u.h", "Horned");
         Animals::CreateByAlias("Horned");
       },
       kUnknownObject},
      {"alias from two files",
       [] {
         // The two registrations differ in both file and class name, so the expected text also
         // fixes that the file is compared first.
         new Animals::AliasRegistrar("Dog", "one.h", "Pup");
         new Animals::AliasRegistrar("Cat", "two.h", "Pup");
       },
       "Check failed: p.first->second.second == filename : Alias Pup is defined in two different "
       "files. . Please fix the alias conflict."},
      {"alias for two names",
       [] {
         // With the same file on both sides the file comparison passes, and the differing class
         // names are what must be reported.
         new Animals::AliasRegistrar("Dog", "one.h", "Pup");
         new Animals::AliasRegistrar("Cat", "one.h", "Pup");
       },
       "Check failed: p.first->second.first == name : Alias Pup was defined for two different "
       "names . Please fix the alias conflict."},
  };
  // EXPECT_DEATH runs the case in a child process and searches its error output for the pattern,
  // so the log prefix around the message does not matter and "Pup" can be reused by several cases.
  for (const Case& c : cases) EXPECT_DEATH(c.run(), Literal(c.text)) << c.what;
}

}  // namespace registerer_test
