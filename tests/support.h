// Helpers for the tests: temporary folders, whole runs in-process, file contents.
#pragma once
