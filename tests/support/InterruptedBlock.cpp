/*
 * Writes a send command and the first quarter of its block in one go, then polls the simulator's
 * record for up to five seconds until the command appears there.
 */
#include "InterruptedBlock.h"

#include <chrono>
#include <thread>
#include <vector>

#include "serial/ComPort.h"

std::string LeaveInsideABlock(SimDevice& sim, int device) {
    CommandText send;
    FormatSendBlockCommand(send, BlockSize);
    const std::string part = send.data() + std::string(InterruptedBlockBytes, '\xFF');
    try {
        ComPort port;
        port.SetPort(sim.PortName(device));
        port.Open();
        if (port.Write(part.data(), static_cast<int>(part.size())) != static_cast<int>(part.size()))
            return "the block's start was not written";
        for (int tries = 0; tries < 250; ++tries) {
            // The whole list must equal this one command, so a device that took a command earlier
            // never matches.
            if (sim.ReceivedCommands(device) == std::vector<std::string>{send.data()}) return {};
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return "the device did not take the send command";
    } catch (const ComPortError& error) {
        return error.what();
    }
}
