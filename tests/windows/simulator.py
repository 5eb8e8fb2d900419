"""The simulated devices (tools/mervix-sim) for the scripts that run Windows
programs against them under Wine: started on a root of their own, driven
over the simulator's control lines, and their flash compared with an image.
"""
import os
import subprocess

FLASH_START = 0x2000


class SimulatorDidNotStart(Exception):
    pass


class Simulator:
    def __init__(self, program, root, version, extra_args=()):
        self.root = root
        self.process = subprocess.Popen([program, "--root", root, "--version", version] + list(extra_args),
                                        stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)

    def __enter__(self):
        if self.process.stdout.readline().strip() != "ready":
            self.__exit__()
            raise SimulatorDidNotStart("the simulator did not start")
        return self

    def __exit__(self, *exc):
        if self.process.poll() is None:
            self.process.stdin.close()
            try:
                self.process.wait(timeout=10)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()

    def control(self, line):
        self.process.stdin.write(line + "\n")
        self.process.stdin.flush()
        return self.process.stdout.readline().strip()

    def quit(self):
        """Ends the simulator, which writes the flash files on its way out."""
        self.control("quit")
        self.process.wait(timeout=10)

    def flash_holds(self, image):
        """After quit(): whether device 0's flash holds the image byte for byte, erased after it."""
        with open(os.path.join(self.root, "flash0.bin"), "rb") as flash_file:
            flash = flash_file.read()
        written = flash[FLASH_START:FLASH_START + len(image)]
        if written != image:
            first = next(i for i in range(len(image)) if written[i:i + 1] != image[i:i + 1])
            print("flash differs from the image at 0x%X" % (FLASH_START + first))
            return False
        if flash[FLASH_START + len(image):].strip(b"\xff"):
            print("flash after the image is not erased")
            return False
        print("flash holds the %d-byte image byte for byte" % len(image))
        return True
