@ECHO OFF
REM Finds PowerShell and runs cache-vsstudio.ps1, which lies beside this
REM file, with the arguments of this file; ends with the exit code of it.
REM The arguments reach the script as arguments (-File), never as PowerShell
REM code to parse, so that a path holding quotes or dollar signs stays a path.
SETLOCAL EnableExtensions DisableDelayedExpansion

SET "VELQ_POWERSHELL="
CALL :find_powershell pwsh.exe
IF NOT DEFINED VELQ_POWERSHELL CALL :find_powershell powershell.exe
IF DEFINED VELQ_POWERSHELL GOTO run_locator
ECHO.
ECHO Neither 'pwsh.exe' nor 'powershell.exe' were found. Make sure you have
ECHO PowerShell installed.
ECHO.
EXIT /B 1

:run_locator
"%VELQ_POWERSHELL%" -NoProfile -ExecutionPolicy Bypass -File "%~dp0cache-vsstudio.ps1" %*
EXIT /B %ERRORLEVEL%

REM CALL :find_powershell NAME sets VELQ_POWERSHELL to the program NAME that
REM where.exe lists last, when that program answers -NoLogo -Help. Exit
REM codes are tested on lines of their own: some command processors get
REM the operators between two commands wrong.
:find_powershell
SET "VELQ_CANDIDATE="
where.exe /q %1
IF %ERRORLEVEL% NEQ 0 EXIT /B 0
FOR /F "delims=" %%P IN ('where.exe %1') DO SET "VELQ_CANDIDATE=%%P"
IF NOT DEFINED VELQ_CANDIDATE EXIT /B 0
"%VELQ_CANDIDATE%" -NoLogo -Help >NUL 2>&1
IF %ERRORLEVEL% EQU 0 SET "VELQ_POWERSHELL=%VELQ_CANDIDATE%"
EXIT /B 0
