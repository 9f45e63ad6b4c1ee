// picexe make as a user meets it: naming, several inputs, refusals, and what it says.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "picexe_process.hpp"

namespace {

namespace fs = std::filesystem;

const fs::path FORMATS = fs::path(FIXTURES_DIR) / "formats";

using Outcome = testing_support::PicexeOutcome;

class PicexeMake : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() /
               ("picexe_make_" + std::to_string(::getpid()) + "_" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }

    // picexe with these arguments, run in the test's own folder.
    Outcome Picexe(const std::vector<std::string>& args) const {
        return testing_support::RunPicexe(args, {}, dir_.string());
    }
    std::string Path(const std::string& name) const { return (dir_ / name).string(); }
    void Copy(const std::string& fixture, const std::string& name) const {
        fs::copy_file(FORMATS / fixture, dir_ / name);
    }
    void Write(const std::string& name, const std::string& bytes) const {
        std::ofstream(Path(name), std::ios::binary) << bytes;
    }
    std::vector<std::string> Files() const {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(dir_)) names.push_back(e.path().filename());
        std::sort(names.begin(), names.end());
        return names;
    }
    fs::path dir_;
};

TEST_F(PicexeMake, WithoutOutputTheNameIsTheInputsAsADosName) {
    struct Case {
        const char* input;
        const char* output;
    } cases[] = {{"rose.jpg", "ROSE.EXE"},
                 {"my rose photo.jpg", "MYROSEPH.EXE"},
                 {"été.jpg", "ETE.EXE"},                    // accents dropped, not the letters
                 {"Ästronaut über.png", "ASTRONAU.EXE"},
                 {"Œuvre Łódź ß.png", "OEUVRELO.EXE"},     // two letters for one
                 {"Фото.jpg", "PICTURE.EXE"},              // no Latin letter at all
                 {"+++.jpg", "PICTURE.EXE"}};
    for (const Case& c : cases) {
        Copy("rose.jpg", c.input);
        const Outcome o = Picexe({"make", c.input});
        EXPECT_EQ(o.code, 0) << c.input << ": " << o.err;
        EXPECT_TRUE(fs::exists(dir_ / c.output)) << c.input;
        EXPECT_EQ(o.out.rfind(std::string(c.output) + ": ", 0), 0u) << o.out;
        EXPECT_EQ(o.err, "") << c.input;
        fs::remove(dir_ / c.input);
        fs::remove(dir_ / c.output);
    }
}

TEST_F(PicexeMake, SeveralInputsMakeOneFileEachAndABadOneStopsNoOther) {
    Copy("rose.jpg", "a.jpg");
    Copy("quad.png", "b.png");
    Write("bad.png", "not a picture");
    Copy("quad.gif", "c.gif");
    const Outcome o = Picexe({"make", "a.jpg", "bad.png", "b.png", "c.gif"});
    EXPECT_EQ(o.code, 1);
    EXPECT_EQ(Files(), (std::vector<std::string>{"A.EXE", "B.EXE", "C.EXE", "a.jpg", "b.png",
                                                 "bad.png", "c.gif"}));
    EXPECT_NE(o.err.find("picexe: bad.png: "), std::string::npos) << o.err;
    EXPECT_NE(o.err.find("1 of 4"), std::string::npos) << o.err;
    // Reports come in the order of the inputs.
    EXPECT_LT(o.out.find("A.EXE:"), o.out.find("B.EXE:"));
    EXPECT_LT(o.out.find("B.EXE:"), o.out.find("C.EXE:"));

    const Outcome again = Picexe({"make", "a.jpg", "b.png"});
    EXPECT_EQ(again.code, 1) << "existing outputs are not replaced";
    EXPECT_NE(again.err.find("--force"), std::string::npos) << again.err;
    EXPECT_EQ(Picexe({"make", "--force", "a.jpg", "b.png"}).code, 0);

}

TEST_F(PicexeMake, InputsOfOneDosNameGetNumberedNamesAsDosMakesThem) {
    // Inputs whose 8.3 names collide get ~1, ~2 as DOS would name them, never the name of
    // another input. The names follow from the command line alone: an input that fails keeps
    // its name, so that a second run, once it is mended, names every file as the first did.
    Copy("quad.png", "x.png");
    Copy("quad.gif", "x.gif");
    Copy("quad.png", "x~1.png");
    Write("x.bmp", "not a picture");
    Copy("quad.png", "long name one.png");
    Copy("quad.png", "long name two.png");
    const Outcome o = Picexe(
        {"make", "x.png", "x.bmp", "x.gif", "x~1.png", "long name one.png", "long name two.png"});
    EXPECT_EQ(o.code, 1) << "x.bmp fails";
    EXPECT_EQ(o.err.find("would be written"), std::string::npos) << o.err;
    EXPECT_NE(o.err.find("x.bmp: "), std::string::npos) << o.err;
    struct Named {
        const char* input;
        const char* output;
    } named[] = {{"x.png", "X.EXE"},
                 {"x.gif", "X~3.EXE"},  // X~1 is x~1.png's own, X~2 the failing x.bmp's
                 {"x~1.png", "X~1.EXE"},
                 {"long name one.png", "LONGNAME.EXE"},
                 {"long name two.png", "LONGNA~1.EXE"}};
    for (const Named& n : named)
        EXPECT_NE(o.out.find(std::string(n.output) + ": "), std::string::npos)
            << n.input << " as " << n.output << " in\n" << o.out;
    EXPECT_EQ(Files(), (std::vector<std::string>{"LONGNAME.EXE", "LONGNA~1.EXE", "X.EXE",
                                                 "X~1.EXE", "X~3.EXE", "long name one.png",
                                                 "long name two.png", "x.bmp", "x.gif", "x.png",
                                                 "x~1.png"}));
}

TEST_F(PicexeMake, EveryRefusalIsOneLineAndWritesNothing) {
    Copy("rose.jpg", "rose.jpg");
    Copy("huge.png", "huge.png");
    Write("notes.txt", "This is a text file.\n");
    Write("short.png", std::string("\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR", 16));
    std::string palette = "GIMP Palette\n";
    for (int i = 0; i < 20; ++i) palette += std::to_string(i * 10) + " 0 0\n";
    Write("twenty.gpl", palette);
    const std::vector<std::string> before = Files();
    struct Case {
        std::vector<std::string> args;
        const char* says;
    } cases[] = {
        {{"make", "missing.jpg"}, "missing.jpg: cannot open"},
        {{"make", "notes.txt"}, "notes.txt: not an image"},
        {{"make", "short.png"}, "short.png: "},
        {{"make", "huge.png"}, "huge.png: 20000 x 20000 pixels, more than"},
        {{"make", "rose.jpg", "--target", "xga"}, "--target"},
        {{"make", "rose.jpg", "--target", "cga", "--bits", "4"}, "only 1"},
        {{"make", "rose.jpg", "--fit", "squash"}, "--fit"},
        {{"make", "rose.jpg", "--background", "purple-ish"}, "--background: 'purple-ish' is not"},
        {{"make", "rose.jpg", "--scale", "bicubic"}, "--scale: 'bicubic'"},
        {{"make", "rose.jpg", "-o", ""}, "-o: an empty name"},
        {{"make", "rose.jpg", "--dither", "random"}, "--dither"},
        {{"make", "rose.jpg", "--dither-level", "2"}, "--dither-level"},
        {{"make", "rose.jpg", "--target", "vga16", "--palette", "twenty.gpl"}, "20 colours"},
        {{"make", "rose.jpg", "--target", "svga", "--size", "1024x768", "--raw"},
         "conventional memory"},
        {{"make", "rose.jpg", "notes.txt", "-o", "X.EXE"}, "-o"},
    };
    for (const Case& c : cases) {
        const Outcome o = Picexe(c.args);
        EXPECT_NE(o.code, 0) << c.says;
        EXPECT_NE(o.err.find(c.says), std::string::npos) << c.says << ": " << o.err;
        EXPECT_EQ(std::count(o.err.begin(), o.err.end(), '\n'), 1) << o.err;
        EXPECT_EQ(Files(), before) << c.says;
    }
}

TEST_F(PicexeMake, ItSaysWhatItChoseWhereThePictureShowsAndWhatANameLacks) {
    Copy("rose.jpg", "rose.jpg");
    const Outcome o = Picexe({"make", "rose.jpg", "-o", "rose_picture.exe", "--report"});
    EXPECT_EQ(o.code, 0) << o.err;
    EXPECT_NE(o.err.find("warning: rose_picture.exe is not a DOS 8.3 name"), std::string::npos)
        << o.err;
    for (const char* says :
         {"target vga: a 70 x 46 photo",
          "shows on VGA and every super VGA as 320 x 200 x 256",
          "colours used: ", "rows: raw 64000 bytes, run-length coded ", "mean colour difference: "})
        EXPECT_NE(o.out.find(says), std::string::npos) << says << " in\n" << o.out;

    const Outcome svga = Picexe({"make", "rose.jpg", "--target", "svga", "-o", "SVGA.EXE"});
    EXPECT_NE(svga.out.find("on a plain VGA the viewer shows only the top-left 320 x 200"),
              std::string::npos)
        << svga.out;
    const Outcome cut =
        Picexe({"make", "rose.jpg", "--target", "ega", "--size", "640x480", "-o", "CUT.EXE"});
    EXPECT_NE(cut.out.find("the display shows only its top-left part"), std::string::npos)
        << cut.out;
}

TEST_F(PicexeMake, ASixteenColourPng8ShowsOnTheEga) {
    // ImageMagick stores 16 colours at a PNG bit depth of 8; the file must still be 4 bits.
    Copy("rose_png8.png", "rose8.png");
    const Outcome made = Picexe({"make", "rose8.png", "--target", "ega"});
    EXPECT_EQ(made.code, 0) << made.err;
    EXPECT_NE(made.out.find("4 bits per pixel"), std::string::npos) << made.out;
    const Outcome run = Picexe({"run", "ROSE8.EXE", "--display", "ega"});
    EXPECT_EQ(run.out, "exit status: 13\n");
}

}  // namespace
