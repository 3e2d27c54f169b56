"""Where downloads land and under which name."""

import itertools
import os
import unittest

import harness
import rig
from fixture import Response

_serial = itertools.count(1)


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


class DownloadTest(harness.OrvanelTest):

    def setUp(self):
        super().setUp()
        self.server.route("/dl/cd", attachment)
        self.server.route("/dl/files/data-export.bin", Response(b"exported", "application/octet-stream"))
        self.prog, self.wid = self.start_app()

    def download(self, url):
        # The download attribute makes it a download whatever the response's
        # type (WebKitGTK ignores, rather than downloads, a type it cannot show).
        self.server.run_js("var a = document.createElement('a'); a.href = %r; a.download = '';"
                           "document.body.appendChild(a); a.click()" % url, wait=False)

    def wait_file(self, folder, name, content=None):
        """Waits for the download to land: the engine creates the file before it
        writes it, and every fixture download has a body, so an empty file is
        still arriving."""
        path = os.path.join(folder, name)

        def landed():
            data = read(path)
            return bool(data) and (content is None or data == content)
        rig.wait_for(landed, 15, "%s in %s (folder holds %s)" % (name, folder, os.listdir(folder)))
        return read(path)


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
