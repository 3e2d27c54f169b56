"""Where downloads land and under which name, and what happens when they cannot."""

import itertools
import json
import os
import shutil
import unittest

import harness
import rig
from fixture import Response

_serial = itertools.count(1)

# WebKitGTK writes a download under its name plus ".wkdownload" and renames it
# at the end; file systems take names of up to 255 bytes.
LONGEST_NAME = 255 - len(".wkdownload")


def attachment(req):
    """A fresh body each time, so that a replaced file would show."""
    return Response(b"attachment %d" % next(_serial), "application/octet-stream",
                    {"Content-Disposition": 'attachment; filename="proposed-name.txt"'})


def read(path):
    try:
        with open(path, "rb") as f:
            return f.read()
    except OSError:
        return None


def files_under(top):
    """Every file name below `top`, as relative paths."""
    return sorted(os.path.relpath(os.path.join(d, f), top) for d, _, names in os.walk(top) for f in names)


class DownloadTest(harness.OrvanelTest):

    def setUp(self):
        super().setUp()
        self.server.route("/dl/cd", attachment)
        self.server.route("/dl/files/data-export.bin", Response(b"exported", "application/octet-stream"))
        self.before_start()
        self.prog, self.wid = self.start_app()

    def before_start(self):
        """What a test changes on the desktop before the program starts."""

    def download(self, url, name=""):
        # The download attribute makes it a download whatever the response's
        # type (WebKitGTK ignores, rather than downloads, a type it cannot show).
        # A url of None downloads a blob made in the page.
        href = ("URL.createObjectURL(new Blob(['blob body'], {type: 'application/octet-stream'}))"
                if url is None else json.dumps(url))
        self.server.run_js("var a = document.createElement('a'); a.href = %s; a.download = %s;"
                           "document.body.appendChild(a); a.click()" % (href, json.dumps(name)), wait=False)

    def wait_file(self, folder, name, content=None):
        """Waits for the download to land: the engine creates the file before it
        writes it, and every fixture download has a body, so an empty file is
        still arriving."""
        path = os.path.join(folder, name)

        def landed():
            data = read(path)
            return bool(data) and (content is None or data == content)
        try:
            rig.wait_for(landed, 15, "%s in %s" % (name, folder))
        except TimeoutError as e:
            raise AssertionError("%s; the folder holds %s" % (e, files_under(folder) if os.path.isdir(folder)
                                                              else "nothing: it is not there"))
        return read(path)

    def stderr_lines(self, text):
        return [line for line in self.prog.stderr().splitlines() if text in line]

    def wait_failure_line(self, text):
        """A failed download is told on standard error, in one line."""
        rig.wait_for(lambda: self.stderr_lines(text), 15, "a line about %s on standard error" % text)
        self.settle()
        self.assertEqual(len(self.stderr_lines(text)), 1, self.prog.stderr()[-2000:])


class DownloadFolderTest(DownloadTest):

    def test_names_come_from_the_proposal_the_url_or_the_default(self):
        dl = self.session.downloads
        self.download("/dl/cd")
        first = self.wait_file(dl, "proposed-name.txt")
        self.assertRegex(first, rb"^attachment \d+$")
        self.download("/dl/files/data-export.bin?token=abc#part")
        self.assertEqual(self.wait_file(dl, "data-export.bin"), b"exported")
        self.download("data:application/octet-stream;base64,aGVsbG8gZGF0YQ==")
        self.assertEqual(self.wait_file(dl, "orvan-download"), b"hello data")
        # the same name again: the first file stays, the second gets a suffix
        self.download("/dl/cd")
        second = self.wait_file(dl, "proposed-name (1).txt")
        self.assertNotEqual(second, first)
        self.assertEqual(read(os.path.join(dl, "proposed-name.txt")), first)
        self.assertEqual(sorted(os.listdir(dl)),
                         ["data-export.bin", "orvan-download", "proposed-name (1).txt", "proposed-name.txt"])
        # a download is not a navigation: the page stays
        self.assertEqual(self.server.eval("location.pathname"), "/dashboard")
        self.assertEqual(self.session.recorded(), [])
        self.close_app(self.prog, self.wid)

    def test_a_name_from_the_server_or_the_page_is_used_as_given_not_as_the_url_spells_it(self):
        # Attacks: a proposal that decodes to the URL's last segment being taken
        # for a name the engine made up, and the escaped segment used instead.
        self.server.route("/dl/report%20final.pdf", Response(
            b"report", "application/octet-stream", {"Content-Disposition": 'attachment; filename="report final.pdf"'}))
        self.server.route("/dl/relat%C3%B3rio%20final.pdf", Response(b"relatorio", "application/octet-stream"))
        cases = [
            # (link address, download attribute, file expected, its body)
            ("/dl/report%20final.pdf", "", "report final.pdf", b"report"),
            ("/dl/relat%C3%B3rio%20final.pdf", "relatório final.pdf", "relatório final.pdf", b"relatorio"),
            # data: and blob: addresses: the page's name counts, the engine's made-up one does not
            ("data:application/octet-stream;base64,ZGF0YQ==", "d.txt", "d.txt", b"data"),
            (None, "b.txt", "b.txt", b"blob body"),
            (None, "", "orvan-download", b"blob body"),
            # ... not even after the engine has made it fit for a file name
            ("data:text/plain,what%3F%20it%20is.", "", "orvan-download (1)", b"what? it is."),
        ]
        dl = self.session.downloads
        for url, attribute, name, body in cases:
            with self.subTest(url=url, download=attribute):
                self.download(url, attribute)
                self.assertEqual(self.wait_file(dl, name), body)
        self.assertEqual(sorted(os.listdir(dl)), sorted(c[2] for c in cases))
        self.close_app(self.prog, self.wid)

    def test_a_long_name_is_shortened_to_what_the_file_system_takes(self):
        # Attacks: a name that, with the engine's temporary suffix, is longer
        # than a file name may be, so that the download is fetched and lost;
        # a cut through a UTF-8 character; the " (1)" not counted.
        cases = [
            # (download attribute, file expected)
            ("b" * 240 + ".bin", "b" * 240 + ".bin"),                 # 244 bytes: fits as it is
            ("a" * 241 + ".bin", "a" * 240 + ".bin"),                 # 245 bytes: one too many
            ("é" * 150 + ".docx", "é" * 119 + ".docx"),               # 2-byte characters, odd room
            ("é" * 150 + ".docx", "é" * 117 + " (1).docx"),           # the same again, beside it
        ]
        dl = self.session.downloads
        for attribute, name in cases:
            with self.subTest(download=attribute[:8], length=len(attribute.encode())):
                self.assertLessEqual(len(name.encode()), LONGEST_NAME)
                self.download("/dl/files/data-export.bin", attribute)
                self.assertEqual(self.wait_file(dl, name), b"exported")
        self.assertEqual(sorted(os.listdir(dl)), sorted(c[1] for c in cases))
        self.close_app(self.prog, self.wid)

    def test_a_folder_removed_while_running_is_made_again(self):
        dl = self.session.downloads
        self.download("/dl/cd")
        self.wait_file(dl, "proposed-name.txt")
        shutil.rmtree(dl)
        self.download("/dl/cd")
        self.assertRegex(self.wait_file(dl, "proposed-name.txt"), rb"^attachment \d+$")
        self.assertEqual(self.stderr_lines("/dl/cd"), [])
        self.close_app(self.prog, self.wid)

    def test_a_download_that_cannot_be_written_fails_with_one_line(self):
        # The engine cannot create its temporary file where a folder of that
        # name stands: the download fails after it was placed.
        os.mkdir(os.path.join(self.session.downloads, "proposed-name.txt.wkdownload"))
        self.download("/dl/cd")
        self.wait_failure_line("/dl/cd")
        self.assertEqual(files_under(self.session.downloads), [])
        # the window goes on
        self.assertEqual(self.server.eval("location.pathname"), "/dashboard")
        self.close_app(self.prog, self.wid)


class MissingDownloadFolderTest(DownloadTest):

    def before_start(self):
        # user-dirs.dirs names the folder, but it is not there
        shutil.rmtree(self.session.downloads)

    def test_a_configured_folder_that_does_not_exist_is_made(self):
        self.download("/dl/cd")
        self.assertRegex(self.wait_file(self.session.downloads, "proposed-name.txt"), rb"^attachment \d+$")
        self.assertEqual(self.stderr_lines("/dl/cd"), [])
        self.close_app(self.prog, self.wid)


class UnmakeableDownloadFolderTest(DownloadTest):

    def before_start(self):
        # the configured folder cannot exist: a file stands where its parent would
        shutil.rmtree(self.session.downloads)
        with open(os.path.join(self.session.home, "blocker"), "w") as f:
            f.write("a file, not a folder")
        with open(os.path.join(self.session.config, "user-dirs.dirs"), "w") as f:
            f.write('XDG_DOWNLOAD_DIR="$HOME/blocker/Downloads"\n')

    def test_a_download_with_nowhere_to_go_fails_with_one_line(self):
        self.download("/dl/cd")
        self.wait_failure_line("/dl/cd")
        self.assertEqual([f for f in files_under(self.session.dir) if "proposed-name" in f], [])
        self.assertEqual(self.server.eval("location.pathname"), "/dashboard")
        self.close_app(self.prog, self.wid)


class NoDownloadFolderTest(DownloadTest):
    downloads = False

    def test_without_a_download_folder_the_engine_destination_is_kept(self):
        # WebKitGTK's own choice when no download folder is set is the home folder.
        self.download("/dl/cd")
        self.assertRegex(self.wait_file(self.session.home, "proposed-name.txt"), rb"^attachment \d+$")
        self.assertFalse(os.path.exists(os.path.join(self.session.home, "Downloads")))
        self.close_app(self.prog, self.wid)


if __name__ == "__main__":
    unittest.main()
