# The test_ferrule cases that run a service in a real ruby or python. They
# carry the label "interpreter": the interpreter cannot load a sanitizer
# build of the bridges, so scripts/sanitize-tests leaves them out.
set_tests_properties(
  RunTest.RubyAndPythonServicesTransformTheirInput
  RunTest.GeneratedFilesHaveTheBootstrapTextAndFollowTheStalenessRule
  RunTest.ANonZeroExitIsReportedThreeWays
  RunTest.AServiceOverItsTimeLimitIsTerminatedEvenWhenItTrapsTheRequest
  RunTest.TheScriptReachesTheHostForPanels
  RunTest.ThePythonChildSeesOnlyPythonPath
  RunTest.AnInterpreterThatCannotStartIsAClearError
  RunTest.AnEmptyScriptFailsOnTheMissingRunService
  RunTest.EveryScriptRunsItsOwnCodeHoweverItIsNamedOrReplaced
  RunTest.APythonServiceFindsItsHostsPasteboardWithoutHelp
  RunTest.AProgramTheHostStartsDoesNotHoldFerrulesOutput
  RunTest.ScriptThreadsRunWhileAPanelIsUp
  StopTest.AStoppedRunEndsItsServiceAndRemovesItsPasteboard
  StopTest.AResultThatCannotBeWrittenIsAFailure
  StopTest.RunsAtTheSameTimeOfAStaleServiceAllSucceed
  StopTest.AnInputFileMayBeAPipe
  StopTest.ASignalIgnoredFromTheStartStaysIgnored
  FerruleTest.BadMetadataNamesTheFileAndLine
  FerruleTest.NewMakesAServiceFromTheLanguageTemplate
  FerruleTest.FilesWithLongNamesGoToTheTrash
  PROPERTIES LABELS interpreter)
